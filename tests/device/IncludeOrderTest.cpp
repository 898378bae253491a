// The files of the device layer depend on each other in one direction only: taking a header and
// its source file as one unit, no unit reaches itself again through the units it includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Unit name (file name without extension) -> the device units its files include.
std::map<std::string, std::set<std::string>> DeviceIncludes(const fs::path& src)
{
    std::map<std::string, std::string> unitOf; // "device/model/Model.h" -> "Model"
    for (const auto& entry : fs::recursive_directory_iterator(src / "device")) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
            unitOf[fs::relative(entry.path(), src).generic_string()] = entry.path().stem().string();
        }
    }
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& [file, unit] : unitOf) {
        edges[unit];
        std::ifstream in(src / file);
        const std::string prefix = "#include \"";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) != 0) {
                continue;
            }
            const std::string included = line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size());
            const auto found = unitOf.find(included);
            if (found != unitOf.end() && found->second != unit) {
                edges[unit].insert(found->second);
            }
        }
    }
    return edges;
}

// A path unit -> ... -> unit, or empty when there is none.
std::vector<std::string> FindCycle(const std::map<std::string, std::set<std::string>>& edges)
{
    std::map<std::string, int> state; // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    auto visit = [&](auto&& self, const std::string& unit) -> bool {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string& next : edges.at(unit)) {
            if (state[next] == 1) {
                cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                cycle.push_back(next);
                return true;
            }
            if (state[next] == 0 && self(self, next)) {
                return true;
            }
        }
        path.pop_back();
        state[unit] = 2;
        return false;
    };
    for (const auto& [unit, next] : edges) {
        if (state[unit] == 0 && visit(visit, unit)) {
            break;
        }
    }
    return cycle;
}

} // namespace

TEST(IncludeOrder, NoIncludeCycleBetweenFilesOfTheDeviceLayer)
{
    const auto edges = DeviceIncludes(fs::path(SONVALE_SOURCE_DIR) / "src");
    ASSERT_GT(edges.size(), 20u) << "the device sources were not found under " << SONVALE_SOURCE_DIR;
    std::string text;
    for (const std::string& unit : FindCycle(edges)) {
        text += (text.empty() ? "" : " -> ") + unit;
    }
    EXPECT_EQ(text, "");
}

TEST(IncludeOrder, ACycleIsFound)
{
    const std::map<std::string, std::set<std::string>> edges = {
        {"Setting", {"Model"}}, {"Model", {}}, {"Sys", {"Model", "Setting"}}, {"Net", {"Cluster"}}, {"Cluster", {"Net"}}};
    EXPECT_EQ(FindCycle(edges), (std::vector<std::string>{"Cluster", "Net", "Cluster"}));
}
