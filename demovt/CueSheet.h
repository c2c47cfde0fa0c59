#pragma once
// The cue sheet that goes with a module: which state bytes change when playback reaches a row.
//
// Text, one entry a line:   ORDER ROW OPERATION BYTE VALUE
//   ORDER 0..127 (a position in the order list), ROW 0..63, OPERATION "set" (byte := VALUE) or
//   "add" (byte := (byte + VALUE) mod 256), BYTE 0..255, VALUE 0..255; decimal numbers, fields
//   separated by spaces or tabs. "#" starts a comment to the end of the line; blank lines are
//   ignored. Lines end with LF, CR LF or CR. Entries for the same row apply in file order, every time playback reaches that row.
//
// Usage:
//     CueSheetParse parsed = ParseCueSheet(text, "music.cue");
//     if (!parsed.error.empty()) { report parsed.error; }   // "music.cue:7: unknown operation ..."
//     for (const CueEntry& e : parsed.sheet.EntriesAt(order, row)) state[e.byte] = e.AppliedTo(state[e.byte]);
//     ParseCueSheet(text, "music.cue", music->OrderList());   // also refuses rows the module lacks
//     text += CueSheetLine(entry, "the first title starts");   // a line that reads back as entry
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class CueOperation : uint8_t { Set, Add };

struct CueEntry {
    uint8_t order = 0;
    uint8_t row = 0;
    CueOperation operation = CueOperation::Set;
    uint8_t byte = 0;
    uint8_t value = 0;

    uint8_t AppliedTo(uint8_t current) const {
        return operation == CueOperation::Set ? value : uint8_t(current + value);
    }
    friend bool operator==(const CueEntry&, const CueEntry&) = default;
};

// The operation as a cue sheet spells it.
constexpr const char* CueOperationName(CueOperation operation) {
    return operation == CueOperation::Set ? "set" : "add";
}

class CueSheet {
public:
    static constexpr int Orders = 128;
    static constexpr int Rows = 64;

    CueSheet() = default;
    explicit CueSheet(std::vector<CueEntry> entriesInFileOrder);

    // The entries of one row, in file order; empty for a row without entries or out of range.
    std::span<const CueEntry> EntriesAt(int order, int row) const;
    std::span<const CueEntry> Entries() const { return entries_; }  // by (order, row)
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<CueEntry> entries_;          // sorted by (order, row), file order kept within a row
    std::vector<uint32_t> rowStart_;         // Orders * Rows + 1 indexes into entries_
};

// One position of the module's order list, as ModuleRenderer::OrderList gives it and the sheet is
// checked against it: the pattern it plays (-1 for a position that plays none, such as a marker)
// and that pattern's rows.
struct CueOrder {
    int pattern = 0;
    int rows = 0;
    uint64_t playedRows = ~uint64_t(0);  // bit r: playback reaches row r here
};

struct CueSheetParse {
    CueSheet sheet;
    std::string error;  // "FILE:LINE: what is wrong"; empty when the text is a valid cue sheet
};

CueSheetParse ParseCueSheet(std::string_view text, std::string_view fileName);

// The same, and every entry must name a row that the module has and plays: an order within its
// order list, a row within the pattern at that order, and one that playback reaches (not one
// that a pattern break or a position jump passes by). An entry that can never fire is a mistake
// in the sheet, refused like a malformed line ("music.cue:7: order 40 is not in the module ...").
CueSheetParse ParseCueSheet(std::string_view text, std::string_view fileName, std::span<const CueOrder> moduleOrders);

// One entry as a line of a cue sheet, "3 16   add   1   1", then "    # COMMENT" when a comment is
// given, and the line's end; ParseCueSheet reads it back as the same entry.
std::string CueSheetLine(const CueEntry& entry, std::string_view comment = {});
