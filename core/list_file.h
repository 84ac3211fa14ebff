// The list data file: a plain-text file of every event the monitor has
// received, one line per event, deletion or note (the line's layout, reader
// and writer are in core/list_line.h): its name, the appends, and the load
// that rebuilds the quake list from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/list_line.h"
#include "core/quake.h"

namespace kestra {

class QuakeList;

// What becomes of a failed append (the call returns false either way).
class AppendFailureReport {
  public:
    virtual void append_failed(const std::string& path, int error) = 0;

  protected:
    ~AppendFailureReport() = default;
};

// How load_data_file shows its progress.
class LoadProgress {
  public:
    // "Reading file   'name' ... "
    virtual void show_start(std::string_view text) = 0;
    // The number of lines read so far, at the place after the start text.
    virtual void show_count(long lines) = 0;
    // The reading is over (after the last count): the text screen ends the
    // line, so that what is printed next starts a line of its own.
    virtual void show_end() {}
    // The file cannot be opened: "\nWarning: 'name': reason\n".
    virtual void show_warning(std::string_view text) = 0;

  protected:
    ~LoadProgress() = default;
};

// The start-up form: on standard output, the count written over itself.
class TextScreenProgress final : public LoadProgress {
  public:
    void show_start(std::string_view text) override;
    void show_count(long lines) override;
    void show_end() override;
    void show_warning(std::string_view text) override;

  private:
    int shown_digits_ = 0;
};

// The list data file of a list: its name, the appends, the load's report.
class DataFile {
  public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // The list data file name ("kestra.dat" by default).
    const std::string& data_file_name() const { return name_; }
    // Accepted only when the file exists and is writable; the reason of a
    // refusal is left in errno.
    bool set_data_file_name(const std::string& name);

    // Appends the event's line to the data file, creating the file with the
    // header when it does not exist.  The line is written whole or not at
    // all.
    bool append_event(QuakeEvent& e);
    // Appends a text as it is, without adding a line feed.  Every append
    // starts a line: when the file ends inside a line (cut short, edited by
    // hand, or a text written without its line feed) a line feed is written
    // first.
    bool append_text_line(std::string_view text);

    // Where a failed append is told.  With none the first failure is
    // written to standard error, with the file's name and the system's
    // reason; later ones are not repeated.  Setting one (or none) starts
    // over.
    void set_failure_report(AppendFailureReport* report);
    // How a load shows its progress (none: nothing is shown; the default is
    // the text screen's).
    void set_load_progress(LoadProgress* progress) { progress_ = progress; }
    LoadProgress* load_progress() const { return progress_; }
    // Line numbers the loader counted in the last load (comments included).
    long last_load_line_count() const { return last_line_count_; }
    void set_last_load_line_count(long n) { last_line_count_ = n; }

  private:
    bool append(std::string_view text);

    std::string name_ = "kestra.dat";
    AppendFailureReport* report_ = nullptr;
    bool told_ = false;  // the first failure went to standard error
    TextScreenProgress text_screen_;
    LoadProgress* progress_ = &text_screen_;
    long last_line_count_ = 0;
};

// The same append for any file (tools).
bool append_to_list_file(const std::string& path, std::string_view text);

// Empties the quake list and reads the data file through the list merge;
// returns the number of quakes in the list afterwards.  The count display is
// updated at most every few milliseconds and once at the end.
int load_data_file(QuakeList& list, DataFile& data);
// Allocates the list's memory when it does not exist, empties it, then
// reads the data file; the count, or kQuakeListNoMemory.
int load_quake_list(QuakeList& list, DataFile& data);

}  // namespace kestra
