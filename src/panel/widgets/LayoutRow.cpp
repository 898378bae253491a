/*
 * Finds rows of a page's layout table by id or by point and looks up value texts, scanning from
 * the start to the end mark, so a table or list without its end mark would be overrun.
 */
#include "panel/widgets/LayoutRow.h"

const LayoutRow* LayoutRow_Find(const LayoutRow* rows, int32_t id)
{
    if (rows == nullptr) {
        return nullptr;
    }
    for (const LayoutRow* r = rows; r->id != kTableEnd; ++r) {
        if (r->id == id) {
            return r;
        }
    }
    return nullptr;
}

const char* LayoutRow_ValueText(const LayoutRow* row, int64_t value)
{
    if (row == nullptr || row->valueTexts == nullptr || value < 0) {
        return "";
    }
    // Walked rather than indexed, as the list carries no length: with two texts, value 5 stops at
    // the null entry.
    for (int64_t i = 0; row->valueTexts[i] != nullptr; ++i) {
        if (i == value) {
            return row->valueTexts[i];
        }
    }
    return "";
}

bool LayoutRow_Holds(const LayoutRow& row, int px, int py)
{
    return int64_t{row.x} <= px && px <= int64_t{row.x} + row.width && int64_t{row.y} <= py &&
           py <= int64_t{row.y} + row.height;
}

int LayoutRow_AtPoint(int x, int y, const LayoutRow* rows)
{
    if (rows == nullptr) {
        return -1;
    }
    // Table order decides on shared edges: of rows spanning x 0 to 10 and 10 to 20, a point at 10
    // goes to the earlier.
    for (int i = 0; rows[i].id != kTableEnd; ++i) {
        if (LayoutRow_Holds(rows[i], x, y)) {
            return i;
        }
    }
    return -1;
}
