// The program information box (Help, About): its text, and the hook through
// which the screen shows it.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

class QuakeList;

constexpr int kProgramInfoRows = 17;
constexpr int kProgramInfoColumns = 55;
constexpr int32_t kProgramInfoTimeoutSeconds = 256;

// The banner printed first at start-up.
constexpr const char* kBanner = "\nTAVO Earthquake Pager, Version 2.8";

// The box's text for a list holding `count` quakes of at most `capacity`;
// when the pager line lost characters in this run, a line with their
// number follows the counts.
std::string program_information_text(int count, int capacity, uint64_t characters_lost = 0);

// Where the box is shown: the screen's message box, and the pager line's
// count of lost characters.
class ProgramInfoScreen {
  public:
    virtual int show_message_box(int rows, int columns, const std::string& text,
                                 int32_t timeout_seconds) = 0;
    virtual uint64_t characters_lost() const { return 0; }

  protected:
    ~ProgramInfoScreen() = default;
};

// Shows the box with the quake list's count and capacity, and returns the
// message box's answer (0 without a screen).
int show_program_information(const QuakeList& list, ProgramInfoScreen* screen);

}  // namespace kestra
