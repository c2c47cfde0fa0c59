#include "demovt/CueSheet.h"

#include <algorithm>
#include <cstdio>

CueSheet::CueSheet(std::vector<CueEntry> entriesInFileOrder) : entries_(std::move(entriesInFileOrder)) {
    // The sort must be stable because entries of one row do not commute: on a byte holding 10,
    // "set 5" then "add 1" gives 6, the reverse gives 5.
    std::stable_sort(entries_.begin(), entries_.end(), [](const CueEntry& a, const CueEntry& b) {
        return a.order != b.order ? a.order < b.order : a.row < b.row;
    });
    // rowStart_[i] .. rowStart_[i + 1] are the entries of row i = order * Rows + row.
    rowStart_.assign(Orders * Rows + 1, 0);
    // Each count goes one slot above its row, so that the running sum leaves every row's start in
    // its own slot. Two entries in row slot 0 and one in slot 2 give sums 0, 2, 2, 3: slot 1 spans
    // 2 to 2 and is empty. Orders must be below 128 and rows below 64 here, which ParseEntry
    // ensures.
    for (const CueEntry& e : entries_) ++rowStart_[size_t(e.order * Rows + e.row) + 1];
    for (size_t i = 1; i < rowStart_.size(); ++i) rowStart_[i] += rowStart_[i - 1];
}

std::span<const CueEntry> CueSheet::EntriesAt(int order, int row) const {
    // A default-constructed sheet has no rowStart_ at all, so the empty test must come before any
    // indexing. The span returned points into entries_ and lives no longer than the sheet.
    if (entries_.empty() || order < 0 || order >= Orders || row < 0 || row >= Rows) return {};
    size_t slot = size_t(order * Rows + row);
    return std::span<const CueEntry>(entries_).subspan(rowStart_[slot], rowStart_[slot + 1] - rowStart_[slot]);
}

namespace {

// Counting '\r' as blank lets lines that end in CR LF parse like the others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The fields are views into the caller's text, not copies; runs of blanks yield no empty fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// A decimal number within 0..maximum; anything else (signs, hex, letters, too large) is refused.
bool ParseNumber(std::string_view field, int maximum, int& value) {
    // Six digits at most keep value within 999999, so the int cannot overflow; leading zeros pass,
    // as in "007".
    if (field.empty() || field.size() > 6) return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= maximum;
}

// A field as the message shows it: bytes that a terminal would not show, or that would end the
// message (a NUL), are written as \xNN, and a field too long to read on one line is cut, with
// its length said.
constexpr size_t LongestQuotedField = 32;
std::string Quoted(std::string_view field) {
    std::string quoted = "\"";
    for (char c : field.substr(0, LongestQuotedField)) {
        const auto byte = uint8_t(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            static const char hex[] = "0123456789ABCDEF";
            quoted += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            quoted += c;
        }
    }
    if (field.size() <= LongestQuotedField) return quoted + "\"";
    return quoted + "...\" (" + std::to_string(field.size()) + " bytes)";
}

// Empty when the fields make an entry; otherwise what is wrong with them.
std::string ParseEntry(const std::vector<std::string_view>& fields, CueEntry& entry) {
    if (fields.size() != 5)
        return "expected 5 fields (ORDER ROW OPERATION BYTE VALUE), found " + std::to_string(fields.size());
    int order = 0, row = 0, byte = 0, value = 0;
    if (!ParseNumber(fields[0], CueSheet::Orders - 1, order))
        return "ORDER " + Quoted(fields[0]) + " is not a number from 0 to 127";
    if (!ParseNumber(fields[1], CueSheet::Rows - 1, row))
        return "ROW " + Quoted(fields[1]) + " is not a number from 0 to 63";
    if (fields[2] == "set") {
        entry.operation = CueOperation::Set;
    } else if (fields[2] == "add") {
        entry.operation = CueOperation::Add;
    } else {
        return "unknown operation " + Quoted(fields[2]) + " (expected set or add)";
    }
    if (!ParseNumber(fields[3], 255, byte))
        return "BYTE " + Quoted(fields[3]) + " is not a number from 0 to 255";
    if (!ParseNumber(fields[4], 255, value))
        return "VALUE " + Quoted(fields[4]) + " is not a number from 0 to 255";
    // The limits checked above make these narrowing casts lossless. On an error return the entry
    // may already hold a new operation, so the caller must discard it.
    entry.order = uint8_t(order);
    entry.row = uint8_t(row);
    entry.byte = uint8_t(byte);
    entry.value = uint8_t(value);
    return {};
}

std::string Plural(int count, const char* what) { return std::to_string(count) + " " + what + (count == 1 ? "" : "s"); }

// Empty when the module has the entry's row; otherwise what is wrong and what the module has.
std::string CheckAgainstModule(const CueEntry& entry, std::span<const CueOrder> orders) {
    const int order = entry.order, row = entry.row;
    const int positions = int(orders.size());
    if (order >= positions) {
        if (positions == 0) return "order " + std::to_string(order) + " is not in the module (its order list is empty)";
        return "order " + std::to_string(order) + " is not in the module (its order list has " +
               Plural(positions, "position") + ", 0 to " + std::to_string(positions - 1) + ")";
    }
    // Only reached with order below positions, which keeps the index in range.
    const CueOrder& at = orders[size_t(order)];
    if (at.pattern < 0 || at.rows <= 0) return "order " + std::to_string(order) + " plays no pattern in the module";
    if (row >= at.rows)
        return "row " + std::to_string(row) + " is not in pattern " + std::to_string(at.pattern) + " at order " +
               std::to_string(order) + " (it has " + Plural(at.rows, "row") + ", 0 to " + std::to_string(at.rows - 1) + ")";
    // The shift is defined because a parsed row is at most 63. With playedRows 0xFFFF, row 15
    // passes and row 16 is refused.
    if ((at.playedRows >> row & 1) == 0)
        return "order " + std::to_string(order) + " row " + std::to_string(row) +
               " is never played (a pattern break or a position jump passes it by)";
    return {};
}

CueSheetParse Parse(std::string_view text, std::string_view fileName, const std::span<const CueOrder>* moduleOrders) {
    std::vector<CueEntry> entries;
    int lineNumber = 0;
    size_t at = 0;
    // Editors may start a UTF-8 text with a byte-order mark; it is no part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) at = 3;
    while (at < text.size()) {
        // A line ends with LF, CR LF or a CR alone, as the editors of every system save it.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++lineNumber;

        if (size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
        std::vector<std::string_view> fields = SplitFields(line);
        if (fields.empty()) continue;
        CueEntry entry;
        std::string wrong = ParseEntry(fields, entry);
        if (wrong.empty() && moduleOrders) wrong = CheckAgainstModule(entry, *moduleOrders);
        if (!wrong.empty()) return {CueSheet(), std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + wrong};
        entries.push_back(entry);
    }
    return {CueSheet(std::move(entries)), {}};
}

}  // namespace

CueSheetParse ParseCueSheet(std::string_view text, std::string_view fileName) { return Parse(text, fileName, nullptr); }

CueSheetParse ParseCueSheet(std::string_view text, std::string_view fileName, std::span<const CueOrder> moduleOrders) {
    return Parse(text, fileName, &moduleOrders);
}

// The comment must contain no newline, since what follows one would be read back as a line of its
// own.
std::string CueSheetLine(const CueEntry& entry, std::string_view comment) {
    char fields[64];
    const std::string position = std::to_string(entry.order) + " " + std::to_string(entry.row);
    std::snprintf(fields, sizeof fields, "%-6s %s %3d %3d", position.c_str(), CueOperationName(entry.operation),
                  entry.byte, entry.value);
    std::string line = fields;
    if (!comment.empty()) line.append("    # ").append(comment);
    return line + "\n";
}
