#include "app/window/win32/control_table.h"

namespace quellary::win32 {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A drop-down box is made as tall as its closed field and its open list together.
constexpr ControlPlace withList(ControlPlace field)
{
    field.height += kHostListMostRows * kHostListItemHeight + 2;
    return field;
}

} // namespace

const std::array<ControlDescription, 5>& controlTable()
{
    static const std::array<ControlDescription, 5> table{{
        // The log: read-only, wraps at word boundaries (no horizontal scrolling), no scroll bars.
        {kLogId, "EDIT", "", kChild | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
         WS_EX_CLIENTEDGE, kLogPlace},
        {kStatusId, "BUTTON", kStatusCaption, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_NOTIFY, 0,
         kStatusPlace},
        {kCloseId, "BUTTON", kCloseCaption, kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, kClosePlace},
        // The host box: text of any length (the field scrolls), items unsorted.
        {kHostBoxId, "COMBOBOX", "", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
         withList(kHostBoxPlace)},
        {kLabelId, "STATIC", kLabelCaption, kChild | SS_LEFT | SS_NOPREFIX, 0, kLabelPlace},
    }};
    return table;
}

} // namespace quellary::win32
