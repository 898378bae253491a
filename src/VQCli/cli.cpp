/*
 * Keeps the console's registry of tools and variables and runs typed lines against it. Only the
 * address of each key/value descriptor is stored, so an installed descriptor has to stay in place
 * while the registry is in use. An install initialises the registry on first use, refuses
 * duplicates and records the group name. A line goes through Cli_Tokenize, which cuts it in place,
 * then Cli_Execute, which finds the descriptor, then Cli_CallTool, which turns the words into
 * integers by the descriptor's pattern and calls the function. Where locks nest, installMutex is
 * taken before groupMutex or hooksMutex.
 */
#include "VQCli/cli.h"

#include "VQCli/cliBuiltIn.h"
#include "VQCli/listmanager.h"
#include "VQKernel/VQDebug.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t kElementSize = sizeof(const CliDescriptor*);
constexpr uint32_t kToolBlockSize = List_BlockSize(kElementSize, CLI_TOOL_CAPACITY);
constexpr uint32_t kVariableBlockSize = List_BlockSize(kElementSize, CLI_VARIABLE_CAPACITY);

// Searched after a tool's own constants. The comparison is case-sensitive, so "true" and "TRUE"
// match but "True" does not.
constexpr const char* kDefaultConstants = "true=1,false=0,on=1,off=0,TRUE=1,FALSE=0,ON=1,OFF=0";

// The one shared state. The two blocks hold nothing usable until List_Init has formatted them in
// Cli_Init, which is why Cli_ForEachDescriptor looks at initState before it touches a list.
struct CliState {
    alignas(8) unsigned char toolBlock[kToolBlockSize];
    alignas(8) unsigned char variableBlock[kVariableBlockSize];
    // Group names; the first empty entry ends the table.
    std::array<std::array<char, CLI_GROUP_NAME_MAX + 1>, CLI_GROUP_CAPACITY> groups{};
    std::mutex groupMutex;
    // Installs are checked for duplicates and added as one step.
    std::recursive_mutex installMutex;
    std::mutex hooksMutex;
    CliAppHooks hooks;
    // State 1 lets code that runs inside Cli_Init install descriptors without starting a second
    // initialisation.
    std::atomic<int> initState{0};  // 0 not yet, 1 running, 2 done
};

CliState& State()
{
    // Never destroyed: the console task may still look a tool up while the process ends.
    static auto* state = new CliState;
    return *state;
}

void* ListOf(CliList list)
{
    CliState& s = State();
    return list == CliList::Tools ? static_cast<void*>(s.toolBlock) : static_cast<void*>(s.variableBlock);
}

// The text goes through "%s", so a percent sign in it is printed and not read as a format.
void PrintLine(const char* text) { Trace_Printf("%s\n\r", text); }

// With the default fallback, a missing key and a key whose value is 0 look the same; callers that
// must tell them apart use KeyValue_Has.
uintptr_t ValueOf(const CliDescriptor* descriptor, uintptr_t key, uintptr_t fallback = 0)
{
    uintptr_t value = fallback;
    if (KeyValue_Get(descriptor, key, &value) != NO_ERROR) {
        return fallback;
    }
    return value;
}

std::string_view GroupOf(const CliDescriptor* descriptor) { return Cli_DescriptorText(descriptor, CLI_KEY_GROUP); }

// The caller holds groupMutex. That mutex is not recursive, so code already holding it has to call
// this function and not GroupKnown.
bool GroupKnownLocked(std::string_view group)
{
    for (const auto& entry : State().groups) {
        if (entry[0] == '\0') {
            return false;
        }
        if (group == entry.data()) {
            return true;
        }
    }
    return false;
}

bool GroupKnown(std::string_view group)
{
    std::lock_guard lock(State().groupMutex);
    return GroupKnownLocked(group);
}

// Checks that the group fits (adds it when add is set). 0 or E_CLI_OUTOFSPACE.
uint32_t EnsureGroup(std::string_view group, bool add)
{
    // The root group has no row in the table. Cli_InstallDescriptor calls this twice, first with
    // add false as a check and then with add true; installMutex is held across both calls, so the
    // free row found first is still free later.
    if (group.empty()) {
        return NO_ERROR;
    }
    CliState& s = State();
    std::lock_guard lock(s.groupMutex);
    if (GroupKnownLocked(group)) {
        return NO_ERROR;
    }
    // A longer name would be cut in the table and could then never be listed or matched.
    if (group.size() > CLI_GROUP_NAME_MAX) {
        return E_CLI_OUTOFSPACE;
    }
    for (auto& entry : s.groups) {
        if (entry[0] == '\0') {
            if (add) {
                // The size check above leaves room for the terminator, since a row is one byte
                // longer than CLI_GROUP_NAME_MAX.
                std::memcpy(entry.data(), group.data(), group.size());
                entry[group.size()] = '\0';
            }
            return NO_ERROR;
        }
    }
    return E_CLI_OUTOFSPACE;
}

// Converts one argument by its pattern letter. Returns 0, or the message format of the failure.
const char* ConvertArgument(const CliDescriptor* descriptor, char letter, char* word, uintptr_t* value, bool* badLetter)
{
    // On failure the returned text is a printf format that takes the argument number, except when
    // badLetter is set: that text has no number and is printed as it stands.
    const size_t length = std::strlen(word);
    *badLetter = false;
    switch (letter) {
    // A result of 2 from Cli_NumberKind is treated as hexadecimal, 1 as decimal and 0 as no
    // number. The length limits count the whole word, any prefix included.
    case 'a': {
        // A full hexadecimal address; this station's addresses are 64-bit.
        if (Cli_NumberKind(word, length) != 2 || length < 10 || length > 18) {
            return "argument #%d needs to be a full 32bit hexadecimal address.";
        }
        *value = Cli_ParseHex(word, length);
        return nullptr;
    }
    case 'b': {
        if (length < 8) {
            return "argument #%d needs to be a 8 bit binary value.";
        }
        uintptr_t v = 0;
        for (size_t i = 0; i < length; ++i) {
            if (word[i] != '0' && word[i] != '1') {
                return "argument #%d needs to be a 8 bit binary value.";
            }
            // The first character becomes the highest bit, so 00000101 gives 5. Characters after
            // the eighth are still checked but do not enter the value.
            if (i < 8) {
                v = (v << 1) | static_cast<uintptr_t>(word[i] - '0');
            }
        }
        *value = v;
        return nullptr;
    }
    case 'c':
        if (length != 1) {
            return "argument #%d needs to be a char";
        }
        *value = static_cast<unsigned char>(word[0]);
        return nullptr;
    case 'd':
        if (Cli_NumberKind(word, length) != 1) {
            return "argument #%d needs to be a decimal value.";
        }
        *value = static_cast<uintptr_t>(Cli_ParseDec(word, length));
        return nullptr;
    case 'h':
        if (Cli_NumberKind(word, length) != 2) {
            return "argument #%d needs to be a hexadecimal value.";
        }
        *value = Cli_ParseHex(word, length);
        return nullptr;
    case 'i': {
        // Numbers are tried before constants, so a constant whose name reads as a number cannot be
        // reached through this letter.
        const int kind = Cli_NumberKind(word, length);
        if (kind == 1) {
            *value = static_cast<uintptr_t>(Cli_ParseDec(word, length));
            return nullptr;
        }
        if (kind == 2) {
            *value = Cli_ParseHex(word, length);
            return nullptr;
        }
        if (Cli_LookupConstant(descriptor, word, value) == NO_ERROR) {
            return nullptr;
        }
        return "argument #%d needs to be a number or a constant.";
    }
    case 'k':
        if (Cli_LookupConstant(descriptor, word, value) == NO_ERROR) {
            return nullptr;
        }
        return "argument #%d needs to be a constant.";
    case 's': {
        // The tokenizer leaves quotes in the word, because they keep its blanks together; they are
        // removed here, in place. The value passed on is a pointer into the caller's argument
        // buffer, so a tool that needs the text after the call has to copy it.
        size_t n = length;
        Cli_RemoveChar(word, '"', &n);
        *value = reinterpret_cast<uintptr_t>(word);
        return nullptr;
    }
    default:
        *badLetter = true;
        return "CLI ERROR: ArgumentPatternString, may only contain 's','i','c','k','h' 'd' or 'b' characters.";
    }
}

// The signature follows the number of pattern letters, not the number of words typed, so v must
// hold that many values. The casts check nothing: the function has to take exactly as many
// parameters as its pattern has letters. The default case serves six letters, as Cli_CallTool
// refuses patterns above CLI_MAX_PATTERN.
uint32_t CallWithValues(uintptr_t function, size_t letters, const uintptr_t* v)
{
    switch (letters) {
    case 0: return reinterpret_cast<CliTool0>(function)();
    case 1: return reinterpret_cast<CliTool1>(function)(v[0]);
    case 2: return reinterpret_cast<CliTool2>(function)(v[0], v[1]);
    case 3: return reinterpret_cast<CliTool3>(function)(v[0], v[1], v[2]);
    case 4: return reinterpret_cast<CliTool4>(function)(v[0], v[1], v[2], v[3]);
    case 5: return reinterpret_cast<CliTool5>(function)(v[0], v[1], v[2], v[3], v[4]);
    default: return reinterpret_cast<CliTool6>(function)(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
}

// Searches one constant list for the word. 0 and the value when found.
bool SearchConstants(const char* list, const char* toolName, std::string_view word, uintptr_t* value)
{
    // The list is walked without being changed, and the first entry with the right name and a
    // usable number wins. Blanks are not trimmed: in "a=1, b=2" the second name is " b" and the
    // word "b" does not match it.
    std::string_view rest = list;
    while (!rest.empty()) {
        // For "on=1,off=0" the comma is at 4, the entry is "on=1" and the rest is "off=0". In the
        // next round there is no comma, so the entry runs to the end and the empty rest ends the
        // loop.
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (entry.size() > CLI_CONSTANT_ENTRY_MAX) {
            continue;  // longer entries are not constants of this system
        }
        // A view is not zero-terminated, so printing it with "%s" would run on into the entries
        // that follow; the copy ends where the entry ends.
        const std::string entryText(entry);
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            Trace_Printf("CLI Warning: The CONST \"%s\" in the tool \"%s\" requires a value.\n\r", entryText.c_str(),
                         toolName);
            continue;
        }
        if (entry.substr(0, equals) != word) {
            continue;
        }
        const std::string number(entry.substr(equals + 1));
        const int kind = Cli_NumberKind(number.c_str(), number.size());
        // A bad number is reported only for the entry that was asked for, and the search goes on,
        // so a later entry with the same name can still match.
        if (kind == 0) {
            Trace_Printf("CLI Warning: The CONST \"%s\" in the tool \"%s\" is not a number.\n\r",
                         std::string(entry.substr(0, equals)).c_str(), toolName);
            continue;
        }
        *value = kind == 2 ? Cli_ParseHex(number.c_str(), number.size())
                           : static_cast<uintptr_t>(Cli_ParseDec(number.c_str(), number.size()));
        return true;
    }
    return false;
}

bool EqualsText(const char* a, std::string_view b) { return a != nullptr && b == a; }

}  // namespace

void Cli_SetAppHooks(const CliAppHooks& hooks)
{
    std::lock_guard lock(State().hooksMutex);
    State().hooks = hooks;
}

// Returns a copy, so Cli_Init runs the start hook without holding hooksMutex and the hook may
// itself call Cli_SetAppHooks.
CliAppHooks Cli_GetAppHooks()
{
    std::lock_guard lock(State().hooksMutex);
    return State().hooks;
}

// A call from another thread waits on installMutex until a running initialisation has ended. A
// nested call on the same thread gets through the recursive mutex, finds a state other than 0 and
// returns at once.
uint32_t Cli_Init()
{
    CliState& s = State();
    std::lock_guard lock(s.installMutex);
    if (s.initState.load() != 0) {
        return NO_ERROR;
    }
    s.initState = 1;
    uint32_t result = List_Init(s.toolBlock, kToolBlockSize, kElementSize, nullptr);
    if (result == NO_ERROR) {
        result = List_Init(s.variableBlock, kVariableBlockSize, kElementSize, nullptr);
    }
    if (result != NO_ERROR) {
        // Back to 0, so the next call tries to format the lists again.
        s.initState = 0;
        return result;
    }
    {
        // Needed after Cli_Reset, which leaves the old names in the table; without this the help
        // would list groups that have no tools.
        std::lock_guard groupLock(s.groupMutex);
        for (auto& entry : s.groups) {
            entry.fill('\0');
        }
    }
    // The lists and the group table are ready by now, so the hook can install descriptors of its
    // own.
    if (CliAppHook start = Cli_GetAppHooks().start) {
        result = start();
        if (result != NO_ERROR) {
            // A failed start hook still counts as done: this caller gets the error, the built-in
            // install below is skipped, and later calls return NO_ERROR without running the hook
            // again.
            s.initState = 2;
            return result;
        }
    }
    CliBuiltIn_Install();
    s.initState = 2;
    return NO_ERROR;
}

// Only the state changes here. From now on the lists read as empty, and the next Cli_Init or
// install formats them afresh, so earlier descriptors have to be installed again.
void Cli_Reset()
{
    CliState& s = State();
    std::lock_guard lock(s.installMutex);
    s.initState = 0;
}

void Cli_ResetForTest()
{
    Cli_Reset();
    Cli_SetAppHooks(CliAppHooks{});
}

CliToolDescriptor Cli_ToolDescriptor(const CliToolParts& parts)
{
    CliToolDescriptor list;
    // Filling the whole array with the end entry first means the list is terminated wherever the
    // last put stops.
    list.fill(CLI_DESCRIPTOR_END);
    size_t n = 0;
    const auto put = [&](uintptr_t key, uintptr_t value) { list[n++] = CliDescriptor{key, value}; };
    // A null text leaves its key out, and other code acts on that. Without a pattern key the tool
    // receives argc and argv; with an empty pattern "" the key exists, has no letters, and the
    // tool is called without arguments.
    const auto putText = [&](uintptr_t key, const char* text) {
        if (text != nullptr) {
            put(key, CliText(text));
        }
    };
    putText(CLI_KEY_NAME, parts.name);
    put(CLI_KEY_TYPE, CLI_TYPE_TOOL);
    // Left out when 0, so that Cli_InstallDescriptor refuses the tool with
    // E_CLI_BADDESCRIPTORFUNCTION.
    if (parts.function != 0) {
        put(CLI_KEY_FUNCTION, parts.function);
    }
    putText(CLI_KEY_USAGE, parts.usage);
    putText(CLI_KEY_PATTERN, parts.pattern);
    putText(CLI_KEY_CONSTANTS, parts.constants);
    putText(CLI_KEY_HELP, parts.help);
    putText(CLI_KEY_GROUP, parts.group);
    return list;
}

// The lock is held from the duplicate check to the add, so two threads cannot both install the
// same name. Checks that can refuse the descriptor run before the list or the group table is
// changed.
uint32_t Cli_InstallDescriptor(const CliDescriptor* descriptor)
{
    CliState& s = State();
    std::lock_guard lock(s.installMutex);
    if (s.initState.load() == 0) {
        const uint32_t init = Cli_Init();
        if (init != NO_ERROR) {
            return init;
        }
    }
    if (descriptor == nullptr) {
        DEBUG_REPORT(E_NULL_PTR);
        return E_NULL_PTR;
    }
    uintptr_t type = 0;
    if (KeyValue_Get(descriptor, CLI_KEY_TYPE, &type) != NO_ERROR) {
        return E_CLI_BADDESCRIPTORTYPE;
    }
    if (type == CLI_TYPE_TOOL && KeyValue_Has(descriptor, CLI_KEY_FUNCTION) != NO_ERROR) {
        return E_CLI_BADDESCRIPTORFUNCTION;
    }
    if (type != CLI_TYPE_TOOL && type != CLI_TYPE_VARIABLE) {
        DEBUG_REPORT(E_CLI_BADDESCRIPTORTYPE);
        return E_CLI_BADDESCRIPTORTYPE;
    }
    if (ValueOf(descriptor, CLI_KEY_NAME) == 0) {
        return E_CLI_BADDESCRIPTORNAME;
    }
    const std::string_view name = Cli_DescriptorText(descriptor, CLI_KEY_NAME);
    const std::string_view group = GroupOf(descriptor);
    // Tools are compared by group and name but variables by name alone. A variable called "speed"
    // therefore blocks a later "speed" in any group, while tools of that name can live in two
    // different groups.
    if (Cli_FindDescriptor(group, name) != nullptr) {
        DEBUG_REPORT(E_CLI_DUPLICATECOMMAND);
        return E_CLI_DUPLICATECOMMAND;
    }
    // A full group table is refused before the tool is added, so no tool sits in a group
    // that the help can never list.
    if (EnsureGroup(group, false) != NO_ERROR) {
        DEBUG_REPORT(E_CLI_OUTOFSPACE);
        return E_CLI_OUTOFSPACE;
    }
    void* list = ListOf(type == CLI_TYPE_TOOL ? CliList::Tools : CliList::Variables);
    uint32_t index = 0;
    // The callback gets the address of the local pointer, so the list element is the descriptor's
    // address and not its contents.
    const uint32_t added = List_Apply(list, false, 0, &List_AddCb, reinterpret_cast<uintptr_t>(&descriptor), 0,
                                      reinterpret_cast<uintptr_t>(&index));
    if (added == NO_ERROR) {
        // The group is recorded only after the add has succeeded; a full list thus leaves no group
        // without a member in the help.
        EnsureGroup(group, true);
    }
    return added;
}

// A refused descriptor does not stop the ones after it. The result is the first error met, so
// later errors show only in what Cli_InstallDescriptor reports itself.
uint32_t Cli_InstallDescriptors(std::span<const CliDescriptor* const> descriptors)
{
    uint32_t first = NO_ERROR;
    for (const CliDescriptor* descriptor : descriptors) {
        const uint32_t result = Cli_InstallDescriptor(descriptor);
        if (result != NO_ERROR && first == NO_ERROR) {
            first = result;
        }
    }
    return first;
}

// Visits the descriptors in the order of their ids until visit returns false. Before
// initialisation nothing is visited.
void Cli_ForEachDescriptor(CliList which, bool (*visit)(const CliDescriptor* descriptor, void* context), void* context)
{
    if (State().initState.load() == 0) {
        return;
    }
    void* list = ListOf(which);
    // Ids run 0, 1, 2, ... without gaps, as nothing is ever removed; a missing id ends the walk.
    for (uint32_t id = 0;; ++id) {
        void* element = nullptr;
        uint32_t index = 0;
        const uint32_t locked = List_Apply(list, false, 0, &List_LockCb, reinterpret_cast<uintptr_t>(&element),
                                           reinterpret_cast<uintptr_t>(&id), reinterpret_cast<uintptr_t>(&index));
        if (locked != NO_ERROR) {
            return;
        }
        const CliDescriptor* descriptor = nullptr;
        // The element is raw list storage, so the pointer is copied out bytewise and not read
        // through a cast.
        std::memcpy(&descriptor, element, sizeof descriptor);
        // The element stays locked while visit runs, so the answer is kept and acted on only after
        // the unlock; returning earlier would leave the element locked.
        const bool goOn = visit(descriptor, context);
        List_Apply(list, false, 0, &List_UnlockCb, 0, reinterpret_cast<uintptr_t>(&id), 0);
        if (!goOn) {
            return;
        }
    }
}

// Looks through the tools first, then through the variables, where the group is ignored: a
// variable is found whatever group was typed. Null when neither list has the name.
const CliDescriptor* Cli_FindDescriptor(std::string_view group, std::string_view name)
{
    struct Search {
        std::string_view group;
        std::string_view name;
        const CliDescriptor* found;
        bool variables;
    } search{group, name, nullptr, false};
    auto visit = [](const CliDescriptor* descriptor, void* context) {
        auto* s = static_cast<Search*>(context);
        if (EqualsText(Cli_DescriptorText(descriptor, CLI_KEY_NAME), s->name) &&
            (s->variables || GroupOf(descriptor) == s->group)) {
            s->found = descriptor;
        }
        return true;
    };
    Cli_ForEachDescriptor(CliList::Tools, visit, &search);
    if (search.found != nullptr) {
        return search.found;
    }
    search.variables = true;
    Cli_ForEachDescriptor(CliList::Variables, visit, &search);
    return search.found;
}

// Gives an empty string for a null descriptor, a missing key or a 0 value, so callers can measure
// and compare the result without a null check.
const char* Cli_DescriptorText(const CliDescriptor* descriptor, uintptr_t key)
{
    const uintptr_t value = descriptor != nullptr ? ValueOf(descriptor, key) : 0;
    return value != 0 ? reinterpret_cast<const char*>(value) : "";
}

int Cli_GroupCount()
{
    std::lock_guard lock(State().groupMutex);
    int count = 0;
    for (const auto& entry : State().groups) {
        if (entry[0] == '\0') {
            break;
        }
        ++count;
    }
    return count;
}

// An index outside the table gives an empty string. The pointer leads into the shared table, which
// is cleared in place when Cli_Init runs again after a reset.
const char* Cli_GroupName(int index)
{
    if (index < 0 || index >= Cli_GroupCount()) {
        return "";
    }
    return State().groups[static_cast<size_t>(index)].data();
}

void Cli_SplitName(std::string_view word, std::string_view* group, std::string_view* name)
{
    // A dot counts only when there is no colon, and the first separator decides: "net:ip.show"
    // gives group "net" and name "ip.show", while "net.show" gives "net" and "show". Both results
    // are views into word.
    size_t split = word.find(':');
    if (split == std::string_view::npos) {
        split = word.find('.');
    }
    if (split == std::string_view::npos) {
        *group = {};
        *name = word;
        return;
    }
    *group = word.substr(0, split);
    *name = word.substr(split + 1);
}

int Cli_IndexOf(const char* text, char character)
{
    if (text == nullptr) {
        return -1;
    }
    const char* found = std::strchr(text, character);
    // strchr also finds the terminator, so a search for '\0' is turned into -1 here.
    return (found != nullptr && character != '\0') ? static_cast<int>(found - text) : -1;
}

// Works in place, as the write position never passes the read position. With a space and then a
// tab between two words, the space is dropped and the tab is written as a space. Inside quotes the
// runs keep their length, but tabs still become spaces.
void Cli_NormalizeBlanks(char* line)
{
    bool quoted = false;
    char* out = line;
    for (const char* in = line; *in != '\0'; ++in) {
        const char c = *in;
        if (c == '"') {
            quoted = !quoted;
        }
        const bool blank = c == ' ' || c == '\t';
        // Outside quotes, a blank followed by another blank is dropped: each run keeps its last.
        if (!quoted && blank && (in[1] == ' ' || in[1] == '\t')) {
            continue;
        }
        *out++ = c == '\t' ? ' ' : c;
    }
    *out = '\0';
}

// The words are pointers into line, which is cut up by zero bytes and has to live as long as argv
// is used. A null line counts as no words and no error.
uint32_t Cli_Tokenize(char* line, char** argv, int capacity, int* count)
{
    *count = 0;
    if (line == nullptr || argv == nullptr || capacity <= 0) {
        return line == nullptr ? NO_ERROR : E_CLI_TOOMANYARGUMENTS;
    }
    Cli_NormalizeBlanks(line);
    int n = 0;
    // Word 0 exists even for an empty line, so the count is then 1; Cli_Execute treats a single
    // empty word as nothing to do.
    argv[n++] = line;
    bool quoted = false;
    for (char* p = line; *p != '\0'; ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == ' ' && !quoted) {
            *p = '\0';
            // A blank at the end of the line starts no word.
            if (p[1] == '\0') {
                break;
            }
            // The blank before the surplus word is already a zero byte, so the words stored so far
            // are complete. "a b c" with capacity 2 fails with a count of 2 and the words "a" and
            // "b".
            if (n == capacity) {
                *count = n;
                DEBUG_REPORT(E_CLI_TOOMANYARGUMENTS);
                return E_CLI_TOOMANYARGUMENTS;
            }
            argv[n++] = p + 1;
        }
    }
    *count = n;
    return NO_ERROR;
}

uint32_t Cli_Execute(int argc, char** argv)
{
    if (argc <= 0 || argv == nullptr || (argc == 1 && argv[0][0] == '\0')) {
        return NO_ERROR;
    }
    if (std::strcmp(argv[0], "?") == 0) {
        Cli_PrintHelp("");
        return NO_ERROR;
    }
    std::string_view group;
    std::string_view name;
    Cli_SplitName(argv[0], &group, &name);
    const CliDescriptor* descriptor = Cli_FindDescriptor(group, name);
    if (descriptor == nullptr) {
        // A name that matches nothing is tried as a group, so typing "net" alone lists the group
        // "net". "net:" has an empty name and gets the root help.
        if (Cli_PrintHelp(name) == 0) {
            PrintLine("CLI ERROR: Command/Variable not found.  Try ? for help.");
            return E_CLI_UNKNOWNCOMMAND;
        }
        return NO_ERROR;
    }
    // Usage is answered before any conversion, so it also works for variables, which Cli_CallTool
    // refuses, and for tools whose arguments are missing.
    if (argc > 1 && std::strcmp(argv[1], "?") == 0) {
        if (KeyValue_Has(descriptor, CLI_KEY_USAGE) != NO_ERROR) {
            PrintLine("CLI ERROR: Command/Variable does not have a usage string.");
            return E_KEY_NOT_FOUND;
        }
        PrintLine(Cli_DescriptorText(descriptor, CLI_KEY_USAGE));
        return NO_ERROR;
    }
    return Cli_CallTool(descriptor, argc, argv);
}

// Calls the tool either with the raw words or with values converted by its pattern, and returns
// the tool's own result. Bad input is reported and returned before the function is reached.
uint32_t Cli_CallTool(const CliDescriptor* descriptor, int argc, char** argv)
{
    if (descriptor == nullptr || argv == nullptr || argc <= 0) {
        DEBUG_REPORT(E_NULL_PTR);
        return E_NULL_PTR;
    }
    // A variable's function is its accessor, whose arguments differ from a tool's: calling it
    // as a tool would hand it the argument vector as a name and a destination.
    if (ValueOf(descriptor, CLI_KEY_TYPE) != CLI_TYPE_TOOL) {
        DEBUG_REPORT(E_CLI_BADDESCRIPTORTYPE);
        return E_CLI_BADDESCRIPTORTYPE;
    }
    const uintptr_t function = ValueOf(descriptor, CLI_KEY_FUNCTION);
    uint32_t result = NO_ERROR;
    if (KeyValue_Has(descriptor, CLI_KEY_PATTERN) != NO_ERROR) {
        // The install checks only that the function key exists, so its value can still be 0 here.
        if (function == 0) {
            return E_KEY_NOT_FOUND;
        }
        // Without a pattern nothing is converted, and quotes are still in the words the tool gets.
        result = reinterpret_cast<CliArgvTool>(function)(argc, argv);
    } else {
        const char* pattern = Cli_DescriptorText(descriptor, CLI_KEY_PATTERN);
        const size_t letters = std::strlen(pattern);
        // No tool takes more values than a call passes; a longer pattern is a broken descriptor.
        if (letters > CLI_MAX_PATTERN) {
            DEBUG_REPORT(E_CLI_BADARGUMENTS);
            return E_CLI_BADARGUMENTS;
        }
        // Leading lower-case letters are required arguments, and from the first other letter on
        // they are optional. "siK" takes two or three words; "sIk" needs only one, as the last
        // letter comes after an optional one.
        size_t required = 0;
        while (required < letters && std::islower(static_cast<unsigned char>(pattern[required])) != 0) {
            ++required;
        }
        const size_t given = static_cast<size_t>(argc - 1);
        if (given < required) {
            PrintLine("CLI ERROR: Too few arguments passed.");
            return E_BAD_INPUT_PARAMETERS;
        }
        if (given > letters) {
            PrintLine("CLI ERROR: Too many arguments passed.");
            return E_BAD_INPUT_PARAMETERS;
        }
        // Starts as zeros, so an optional argument that was not typed reaches the tool as 0.
        uintptr_t values[CLI_MAX_PATTERN] = {};
        for (size_t i = 0; i < given; ++i) {
            // Case only marks an argument as optional; the conversion knows lower-case letters
            // alone.
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
            bool badLetter = false;
            const char* failure = ConvertArgument(descriptor, letter, argv[i + 1], &values[i], &badLetter);
            if (failure != nullptr) {
                if (badLetter) {
                    PrintLine(failure);
                } else {
                    char text[96];
                    std::snprintf(text, sizeof text, failure, static_cast<int>(i + 1));
                    PrintLine(text);
                }
                return E_BAD_INPUT_PARAMETERS;
            }
        }
        if (function == 0) {
            return E_KEY_NOT_FOUND;
        }
        result = CallWithValues(function, letters, values);
    }
    if (result != NO_ERROR) {
        Trace_Printf("CLI ERROR: The tool \"%s\" returned the error 0x%08x - %s\n\r",
                     Cli_DescriptorText(descriptor, CLI_KEY_NAME), result, Debug_ErrorName(result));
    }
    return result;
}

// The tool's own list comes first, so it can redefine a default: with "on=5" in it, "on" gives 5.
// A null descriptor searches the defaults only, and value is left untouched on failure.
uint32_t Cli_LookupConstant(const CliDescriptor* descriptor, const char* word, uintptr_t* value)
{
    if (word == nullptr || value == nullptr) {
        return E_CLI_BADCONSTANTS;
    }
    const char* toolName = Cli_DescriptorText(descriptor, CLI_KEY_NAME);
    if (descriptor != nullptr &&
        SearchConstants(Cli_DescriptorText(descriptor, CLI_KEY_CONSTANTS), toolName, word, value)) {
        return NO_ERROR;
    }
    if (SearchConstants(kDefaultConstants, toolName, word, value)) {
        return NO_ERROR;
    }
    return E_CLI_BADCONSTANTS;
}

// Returns 1 when something was listed and 0 for an unknown group, which Cli_Execute turns into its
// "not found" message. The empty group prints the table of groups and then the tools that belong
// to none.
int Cli_PrintHelp(std::string_view group)
{
    if (group.empty()) {
        PrintLine("[Root]:");
        PrintLine(CLI_DASHES);
        const int count = Cli_GroupCount();
        std::string line;
        for (int i = 0; i < count; ++i) {
            const std::string_view name = Cli_GroupName(i);
            line += '[';
            line += name;
            line += ']';
            // Pads each cell to 12 characters with its brackets: "net" gets 7 blanks. The check
            // also keeps the unsigned subtraction from wrapping for longer names.
            if (name.size() < 10) {
                line.append(10 - name.size(), ' ');
            }
            if (i % 4 == 3) {
                line += ' ';
                PrintLine(line.c_str());
                line.clear();
            }
        }
        // Prints the last, partly filled row. When the number of groups is 0 or a multiple of
        // four, this is a line with a single blank.
        line += ' ';
        PrintLine(line.c_str());
    } else {
        if (!GroupKnown(group)) {
            return 0;
        }
        const std::string title = "[" + std::string(group) + "]:";
        PrintLine(title.c_str());
        PrintLine(CLI_DASHES);
    }
    struct Listing {
        std::string_view group;
    } listing{group};
    // Only tools are walked, so a group that holds nothing but variables shows its title and no
    // entries.
    Cli_ForEachDescriptor(
        CliList::Tools,
        [](const CliDescriptor* descriptor, void* context) {
            const auto* l = static_cast<Listing*>(context);
            // The presence of the hidden key is enough; its value is not looked at.
            if (KeyValue_Has(descriptor, CLI_KEY_HIDDEN) == NO_ERROR || GroupOf(descriptor) != l->group) {
                return true;
            }
            const char* name = Cli_DescriptorText(descriptor, CLI_KEY_NAME);
            const size_t length = std::strlen(name);
            const std::string pad(length < 20 ? 20 - length : 0, ' ');
            if (KeyValue_Has(descriptor, CLI_KEY_HELP) == NO_ERROR) {
                Trace_Printf("%s%s(%s)\n\r", name, pad.c_str(), Cli_DescriptorText(descriptor, CLI_KEY_HELP));
            } else {
                Trace_Printf("%s%s(unknown)\n\r", name, pad.c_str());
            }
            return true;
        },
        &listing);
    return 1;
}

// Prints each named field of value, shifted down to bit 0. With value 53 and "mode=240", the
// masked bits are 48 and the mask's lowest bit is bit 4, so " mode=3" is printed. No line end is
// added.
void Cli_PrintBitFields(uint32_t value, const char* fields)
{
    if (fields == nullptr) {
        return;
    }
    std::string_view rest = fields;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t equals = entry.find('=');
        // An entry without '=' ends the whole listing, whereas one whose mask is not a number is
        // only passed over.
        if (equals == std::string_view::npos) {
            return;
        }
        const std::string name(entry.substr(0, equals));
        const std::string maskText(entry.substr(equals + 1));
        const int kind = Cli_NumberKind(maskText.c_str(), maskText.size());
        if (kind == 0) {
            continue;  // only entries with a numeric mask are printed
        }
        const uint32_t mask =
            static_cast<uint32_t>(kind == 2 ? Cli_ParseHex(maskText.c_str(), maskText.size())
                                            : static_cast<uintptr_t>(Cli_ParseDec(maskText.c_str(), maskText.size())));
        // __builtin_ctz has no defined result for 0, so a zero mask must not reach the shift; it
        // ends the listing.
        if (mask == 0) {
            return;
        }
        Trace_Printf(" %s=%u", name.c_str(), (value & mask) >> __builtin_ctz(mask));
    }
}
