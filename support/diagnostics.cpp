/*
 * Composes the program's diagnostics as single lines in fixed storage and passes each to the
 * host's write_diagnostic. Text of variable length is the difficulty: the storage drops what does
 * not fit without a sign, so methods that must show a cut work out a limit first and put "..."
 * where the text stopped. Where a subject comes first, the length of what follows is added up
 * beforehand, so each such sum must agree with the pieces added after it. Reasons from the host
 * are fetched before the line is measured, since they count towards its length.
 */
#include "support/diagnostics.hpp"

#include "support/conditions.hpp"
#include "support/error_report.hpp"
#include "support/shown_bytes.hpp"

namespace tidyrun {

namespace {

constexpr std::string_view program_name = "tidyrun: ";
constexpr std::string_view separator = ": ";
// Limits for text that may be cut are lowered by this mark's size, so that the mark itself still
// fits.
constexpr std::string_view cut_mark = "...";
constexpr std::string_view list_file_name_text = "FILELIST";

/// One line under composition, in fixed storage. Text beyond its room is dropped; callers
/// measure first where a cut must show.
class Line {
  public:
    void add(std::string_view text) {
        for (char byte : text) add_byte(byte);
    }
    /// The bytes as read, shown as shown_bytes.hpp says; stops where the next shown byte
    /// would pass limit, giving false then.
    bool add_shown(std::span<const std::uint8_t> bytes, std::size_t limit) {
        // The limit is a length of the whole line, not of the bytes added here. Each byte's shown
        // form is tested before it is added, so it goes in whole or not at all: at length 10 with
        // limit 12, a form of four characters is refused and the length stays 10. What was added
        // before the stop remains.
        for (std::uint8_t byte : bytes) {
            ShownByte shown(byte);
            if (length_ + shown.text().size() > limit) return false;
            add(shown.text());
        }
        return true;
    }
    std::size_t length() const { return length_; }
    std::string_view text() const { return {bytes_, length_}; }

  private:
    void add_byte(char byte) {
        if (length_ < sizeof bytes_) bytes_[length_++] = byte;
    }
    // Left uninitialised: only the first length_ bytes hold text, and text() gives a view of just
    // those, valid while the Line lives.
    char bytes_[Diagnostics::longest_line];
    std::size_t length_ = 0;
};

/// The decimal digits of a count.
void add_count(Line& line, std::uint32_t count) {
    // Ten digits hold the largest 32-bit count, 4294967295.
    char digits[10];
    std::size_t n = 0;
    // The body runs at least once, so 0 gives "0". Digits come lowest first, 305 as 5, 0, 3, and
    // are then added from the back.
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
    while (n > 0) line.add(std::string_view(&digits[--n], 1));
}

/// How many bytes the bytes take when shown.
std::size_t shown_size(std::span<const std::uint8_t> bytes) {
    // Callers add this to a tail's length, so it must count bytes just as add_shown writes them.
    return shown_length({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

/// "tidyrun: SUBJECT" + tail, the subject cut with "..." so that the tail fits whole.
void add_subject(Line& line, std::span<const std::uint8_t> subject, std::size_t tail_length) {
    line.add(program_name);
    // The mark's room is held back before it is known whether a cut is needed. With a line of 100
    // and a tail of 30, the subject must end by 67, and one that would end at 69 is cut although
    // it would fit. The tail and the mark together must not exceed the line, as the subtraction is
    // unsigned.
    std::size_t limit = Diagnostics::longest_line - tail_length;
    if (!line.add_shown(subject, limit - cut_mark.size())) line.add(cut_mark);
}

} // namespace

void Diagnostics::reason_line(bool with_subject, std::span<const std::uint8_t> subject,
                              std::uint8_t condition, std::string_view own_reason,
                              bool only_with_reason) {
    std::string_view text = condition::text(condition);
    // Asked for on every call, even where the caller's own reason replaces it or no line is
    // written.
    std::string_view host_reason = actions().take_failure_reason();
    if (!own_reason.empty()) host_reason = own_reason;
    if (only_with_reason && host_reason.empty()) return;
    // Counts what follows the subject below: a text of 14 bytes and a reason of 9 make 2 + 14 + 2
    // + 9 = 27.
    std::size_t tail = separator.size() + text.size();
    if (!host_reason.empty()) tail += separator.size() + host_reason.size();
    Line line;
    if (!with_subject) {
        line.add(program_name);
    } else {
        add_subject(line, subject, tail);
        line.add(separator);
    }
    line.add(text);
    if (!host_reason.empty()) {
        line.add(separator);
        line.add(host_reason);
    }
    actions().write_diagnostic(line.text());
}

std::span<const std::uint8_t> Diagnostics::list_file_name() {
    // The bytes belong to a string literal, which lasts as long as the program, so the span may
    // outlive this local view.
    constexpr std::string_view name = "FILELIST";
    return bytes_of(name);
}

void Diagnostics::write_report_lost(std::string_view reason) {
    constexpr std::string_view subject = "report: ";
    Line line;
    line.add(program_name);
    line.add(subject);
    line.add(reason);
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_list_unopened(std::uint8_t condition) {
    std::string_view text = condition::text(condition);
    std::string_view host_reason = actions().take_not_found_reason();
    // Both reasons are fetched before one is chosen; the failure reason serves only where the
    // not-found reason is empty.
    std::string_view failure_reason = actions().take_failure_reason();
    if (host_reason.empty()) host_reason = failure_reason;
    Line line;
    line.add(program_name);
    line.add(list_file_name_text);
    line.add(separator);
    line.add(text);
    // A reason that merely repeats the condition's text is left out, so the line does not say the
    // same thing twice.
    if (!host_reason.empty() && host_reason != text) {
        line.add(separator);
        if (!line.add_shown(bytes_of(host_reason), longest_line - cut_mark.size()))
            line.add(cut_mark);
    }
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_text_list_hint(std::string_view host_name) {
    constexpr std::string_view before = "hint: there is a '";
    constexpr std::string_view after = "' here: the list is read from FILELIST";
    Line line;
    line.add(program_name);
    line.add(before);
    // The limit leaves room for the mark and the closing words, which are added whether or not the
    // name is cut.
    if (!line.add_shown(bytes_of(host_name), longest_line - after.size() - cut_mark.size()))
        line.add(cut_mark);
    line.add(after);
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_copy(std::string_view text) {
    Line line;
    line.add(program_name);
    line.add(text);
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_error_report_copy(std::uint8_t condition, CodeAddress at) {
    Line line;
    line.add(program_name);
    line.add(condition::text(condition));
    line.add(error_report_place);
    // The text is copied into the line before the temporary that hex_word returns is destroyed at
    // the end of the statement.
    line.add(hex_word(at.segment).text());
    line.add(":");
    line.add(hex_word(at.offset).text());
    actions().write_diagnostic(line.text());
}

void Diagnostics::argument_refused(std::string_view argument) {
    constexpr std::string_view refusal = "unrecognised argument '";
    constexpr std::string_view refusal_end = "'";
    Line line;
    line.add(program_name);
    line.add(refusal);
    // Measured after the opening words are in, so only the closing quote is still to be reserved.
    // Unlike add_subject, an argument that fills the room exactly is kept whole; with room for 20,
    // one of 25 bytes gives its first 17 and the mark.
    std::size_t room = longest_line - line.length() - refusal_end.size();
    if (argument.size() <= room) {
        line.add(argument);
    } else {
        line.add(argument.substr(0, room - cut_mark.size()));
        line.add(cut_mark);
    }
    line.add(refusal_end);
    // Tested on the pointer before actions() is used: without host actions nothing is written.
    if (host_.actions() == nullptr) return;
    actions().write_diagnostic(line.text());
    actions().write_diagnostic("Try 'tidyrun --help'.");
}

void Diagnostics::write_interrupted(std::span<const std::uint8_t> entry,
                                    std::uint32_t files_deleted) {
    // Once files were deleted, two lines are written: the entry with its count, then the plain one
    // below. Otherwise only the plain one appears.
    if (files_deleted > 0) {
        constexpr std::string_view after = ": interrupted after ";
        constexpr std::string_view files = " files";
        Line line;
        // The 10 reserves the widest count, so a short count may leave a few places of the line
        // unused.
        add_subject(line, entry, after.size() + 10 + files.size());
        line.add(after);
        add_count(line, files_deleted);
        line.add(files);
        actions().write_diagnostic(line.text());
    }
    Line line;
    line.add(program_name);
    line.add("interrupted");
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_failed_part_way(std::span<const std::uint8_t> entry,
                                        std::uint32_t files_deleted, std::uint8_t condition,
                                        bool dry) {
    constexpr std::string_view deleted = " files deleted, then ";
    constexpr std::string_view judged = " files would be deleted, then ";
    // Only these words tell a dry run's count from a real one; the measuring and the rest of the
    // line are the same.
    std::string_view middle = dry ? judged : deleted;
    std::string_view text = condition::text(condition);
    std::string_view host_reason = actions().take_failure_reason();
    std::size_t tail = separator.size() + 10 + middle.size() + text.size();
    if (!host_reason.empty()) tail += separator.size() + host_reason.size();
    Line line;
    add_subject(line, entry, tail);
    line.add(separator);
    add_count(line, files_deleted);
    line.add(middle);
    line.add(text);
    if (!host_reason.empty()) {
        line.add(separator);
        line.add(host_reason);
    }
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_not_found(std::span<const std::uint8_t> entry,
                                  std::span<const std::uint8_t> prefix) {
    // A line that would be too long gives the entry half of it at most; the rest is cut.
    constexpr std::size_t half = longest_line / 2;
    // The two lines of this method are independent: one needs a reason, the other a prefix, so
    // both, either or neither may be written.
    std::string_view reason = actions().take_not_found_reason();
    if (!reason.empty()) {
        // The host's words may hold the names of files, which are shown as an entry is.
        constexpr std::string_view not_found = ": File not found: ";
        std::span<const std::uint8_t> words = bytes_of(reason);
        std::size_t tail = not_found.size() + shown_size(words);
        Line line;
        // Capping the tail keeps a long one from squeezing out the entry. With a line of 200, a
        // tail of 150 counts as 100, and the words are cut at the end instead.
        add_subject(line, entry, tail < half ? tail : half);
        line.add(not_found);
        if (!line.add_shown(words, longest_line - cut_mark.size())) line.add(cut_mark);
        actions().write_diagnostic(line.text());
    }
    if (prefix.empty()) return;
    constexpr std::string_view not_found_as = ": not found as ";
    std::size_t tail = not_found_as.size() + shown_size(prefix) + shown_size(entry);
    Line line;
    add_subject(line, entry, tail < half ? tail : half);
    line.add(not_found_as);
    // The line already holds the words counted in tail, so they are taken off once. At length 60,
    // with 15 for those words, 10 for the prefix and 30 for the entry, the whole is 60 + 55 - 15 =
    // 100.
    if (line.length() + tail - not_found_as.size() > longest_line) {
        std::size_t limit = longest_line - cut_mark.size();
        // The entry follows only a prefix that went in whole, or the joined path would have a gap.
        // As the whole exceeds the line, one of the two must stop short, so the mark is right in
        // either case.
        if (line.add_shown(prefix, limit)) line.add_shown(entry, limit);
        line.add(cut_mark);
    } else {
        line.add_shown(prefix, longest_line);
        line.add_shown(entry, longest_line);
    }
    actions().write_diagnostic(line.text());
}

void Diagnostics::write_first_line_refused(std::span<const std::uint8_t> first_line) {
    constexpr std::string_view before = "FILELIST: the first line, '";
    constexpr std::string_view after = "', is the folder of the entries: end it with '/' (or "
                                       "'\\'), or leave it empty for this folder";
    Line line;
    line.add(program_name);
    line.add(before);
    // The closing advice is kept whole, and only the quoted line gives way.
    std::size_t limit = longest_line - after.size();
    if (!line.add_shown(first_line, limit - cut_mark.size())) line.add(cut_mark);
    line.add(after);
    actions().write_diagnostic(line.text());
}

void Diagnostics::dry_run_refused() {
    Line line;
    line.add(program_name);
    line.add("the dry run (-n, --dry-run) is not available in this build; nothing was read or "
             "deleted");
    // As in argument_refused, without host actions the refusal goes unwritten.
    if (host_.actions() == nullptr) return;
    actions().write_diagnostic(line.text());
}

} // namespace tidyrun
