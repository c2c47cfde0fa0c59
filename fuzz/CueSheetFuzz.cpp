// The cue sheet parser on any text: it never crashes, an error names the file and a line of the
// text, and a sheet it accepts holds every entry once, in range, and says the same when it is
// written out again and read back. Checked against a module's order list, it accepts the same
// sheet when every entry names a row the module has, and otherwise stops at the first that does
// not, never later than the plain parse stops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "demovt/CueSheet.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "CueSheetFuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A small module: pattern 0 (64 rows), a position that plays nothing, pattern 3 (32 rows).
const CueOrder ModuleOrders[] = {{0, 64}, {-1, 0}, {3, 32}};
bool ModuleHas(const CueEntry& e) {
    return e.order < std::size(ModuleOrders) && ModuleOrders[e.order].pattern >= 0 && e.row < ModuleOrders[e.order].rows;
}

unsigned long ErrorLine(const std::string& error) { return std::strtoul(error.c_str() + error.find(':') + 1, nullptr, 10); }

size_t LineCount(std::string_view text) {
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        const size_t end = text.find('\n', at);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

// Every entry of the sheet, row by row, as a cue sheet text of its own.
std::string WrittenOut(const CueSheet& sheet, size_t& entries) {
    std::string text;
    entries = 0;
    for (int order = 0; order < CueSheet::Orders; ++order) {
        for (int row = 0; row < CueSheet::Rows; ++row) {
            for (const CueEntry& e : sheet.EntriesAt(order, row)) {
                if (e.order != order || e.row != row) Fail("entry filed under another row", std::to_string(order) + " " + std::to_string(row));
                text += std::to_string(e.order) + " " + std::to_string(e.row) + (e.operation == CueOperation::Set ? " set " : " add ") +
                        std::to_string(e.byte) + "\t" + std::to_string(e.value) + "\n";
                ++entries;
            }
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CueSheetParse parsed = ParseCueSheet(text, "fuzz.cue");
    const CueSheetParse checked = ParseCueSheet(text, "fuzz.cue", ModuleOrders);
    if (!parsed.error.empty()) {
        if (checked.error.empty() || ErrorLine(checked.error) > ErrorLine(parsed.error))
            Fail("checking against the module passed a line the plain parse refused", parsed.error + " / " + checked.error);
    } else {
        bool allFit = true;
        for (int order = 0; order < CueSheet::Orders; ++order)
            for (int row = 0; row < CueSheet::Rows; ++row)
                for (const CueEntry& e : parsed.sheet.EntriesAt(order, row)) allFit = allFit && ModuleHas(e);
        if (allFit != checked.error.empty()) Fail("checking against the module", checked.error.empty() ? "passed a row it lacks" : checked.error);
        if (allFit && checked.sheet.size() != parsed.sheet.size()) Fail("checking against the module changed the sheet", "");
    }

    if (!parsed.error.empty()) {
        // "fuzz.cue:LINE: what", LINE one of the text's lines.
        const std::string prefix = "fuzz.cue:";
        if (parsed.error.compare(0, prefix.size(), prefix) != 0) Fail("error without the file name", parsed.error);
        char* end = nullptr;
        const unsigned long line = std::strtoul(parsed.error.c_str() + prefix.size(), &end, 10);
        if (line == 0 || line > LineCount(text) || end[0] != ':' || end[1] != ' ' || end[2] == '\0')
            Fail("error without a line of the text", parsed.error);
        if (!parsed.sheet.empty()) Fail("a sheet came with an error", parsed.error);
        return 0;
    }

    // Out-of-range rows give nothing.
    if (!parsed.sheet.EntriesAt(-1, 0).empty() || !parsed.sheet.EntriesAt(CueSheet::Orders, 0).empty() ||
        !parsed.sheet.EntriesAt(0, -1).empty() || !parsed.sheet.EntriesAt(0, CueSheet::Rows).empty())
        Fail("entries outside the order list", "");

    size_t entries = 0;
    const std::string again = WrittenOut(parsed.sheet, entries);
    if (entries != parsed.sheet.size()) Fail("rows do not hold every entry once", std::to_string(entries) + " of " + std::to_string(parsed.sheet.size()));
    const CueSheetParse reread = ParseCueSheet(again, "again.cue");
    if (!reread.error.empty()) Fail("the sheet written out does not read back", reread.error);
    size_t rereadEntries = 0;
    if (WrittenOut(reread.sheet, rereadEntries) != again) Fail("the sheet read back differs", again);
    return 0;
}
