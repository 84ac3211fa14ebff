/*
 * Checks the ring of received characters and the command line of rxbuffer. The ring tests put
 * characters in, take some out, and compare what is left with the count and with the raw
 * difference of the two positions. The command line tests run the parser on one argument list at a
 * time and compare its status, its message and, when the list is accepted, the command it filled
 * in.
 */
#include "resident/resident_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resident/rxbuffer.h"

namespace kestra {
namespace {

// Empties the buffer as it reads; next() gives -1 once nothing is left.
std::string drain(ResidentBuffer& b) {
    std::string out;
    for (int c; (c = b.next()) >= 0;) out += static_cast<char>(c);
    return out;
}

TEST(ResidentBuffer, ThreeThousandCharactersLeaveTheLast2047InOrder) {
    ResidentBuffer b;
    std::string sent;
    for (int i = 0; i < 3000; ++i) {
        // Steps of 7 modulo 95 give printable characters that repeat only after 95, so a text
        // shifted by 2048 places would not match.
        char c = static_cast<char>(' ' + (i * 7) % 95);
        sent += c;
        b.put(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(b.waiting(), 2047);
    // The oldest 3000 - 2047 = 953 characters have been overwritten.
    EXPECT_EQ(drain(b), sent.substr(3000 - 2047));
    EXPECT_EQ(b.next(), -1);
    // Asked twice, since a read of the empty buffer must not move the read position.
    EXPECT_EQ(b.next(), -1);
}

// The steps run in the order of the fields: put, take, put again. The difference is the put
// position minus the take position, both within 2048 places.
struct DifferenceCase {
    int put_first;
    int take;
    int put_then;
    int16_t difference;
    int waiting;
};

class ResidentBufferDifference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(ResidentBufferDifference, CountQueryIsTheDifferenceOfThePositions) {
    const DifferenceCase& c = GetParam();
    ResidentBuffer b;
    for (int i = 0; i < c.put_first; ++i) b.put('a');
    for (int i = 0; i < c.take; ++i) b.next();
    for (int i = 0; i < c.put_then; ++i) b.put('b');
    EXPECT_EQ(b.position_difference(), c.difference);
    EXPECT_EQ(b.waiting(), c.waiting);
    // A negative difference plus 2048 is the count.
    EXPECT_EQ((c.difference + 2048) % 2048, c.waiting);
}

// In the fourth case the 2048th character brings the put position round to 0 and pushes the take
// position to 1, hence -1 with 2047 waiting. In the fifth, 2100 characters put the position at 52,
// and 52 - 1990 is -1938.
INSTANTIATE_TEST_SUITE_P(Resident, ResidentBufferDifference,
                         ::testing::Values(DifferenceCase{0, 0, 0, 0, 0},
                                           DifferenceCase{10, 0, 0, 10, 10},
                                           DifferenceCase{2047, 0, 0, 2047, 2047},
                                           DifferenceCase{2048, 0, 0, -1, 2047},
                                           DifferenceCase{2000, 1990, 100, -1938, 110},
                                           DifferenceCase{2000, 2000, 48, -2000, 48}));

TEST(ResidentBuffer, EveryByteValueSurvives) {
    ResidentBuffer b;
    for (int i = 0; i < 256; ++i) b.put(static_cast<uint8_t>(i));
    // next() returns an int, so byte 255 is not confused with the -1 for empty.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.next(), i);
    EXPECT_EQ(b.next(), -1);
}

// --- command line ------------------------------------------------------------

struct ArgumentCase {
    std::vector<const char*> args;
    int status;  // -1 accepted
    const char* message;
    // This field and the two below are compared only when the arguments are accepted. The index
    // counts from 0, so COM2 is 1.
    int port_index;
    uint8_t settings;
    bool remove;
};

class RxbufferArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(RxbufferArguments, AreReadAsTheProgramDescribes) {
    const ArgumentCase& c = GetParam();
    std::vector<const char*> argv = {"rxbuffer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    RxbufferCommand command;
    int status = parse_rxbuffer_arguments(static_cast<int>(argv.size()), argv.data(), command, out);
    // open_memstream sets text and size only on a flush or close, so the stream is closed before
    // they are read. The memory belongs to the caller, who frees it after the copy.
    std::fclose(out);
    std::string message(text, size);
    std::free(text);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(message, c.message);
    if (c.status < 0) {
        EXPECT_EQ(command.port_index, c.port_index);
        EXPECT_EQ(command.settings, c.settings);
        EXPECT_EQ(command.remove, c.remove);
    }
}

// Case does not matter, and an empty field keeps its default: COM1:,,7 only turns 0x83 into 0x82.
// A single digit port other than 1 or 2 gives status 2, anything unreadable gives 1, and the first
// bad argument decides, so bogus is reported and COM3 is not.
INSTANTIATE_TEST_SUITE_P(
    Resident, RxbufferArguments,
    ::testing::Values(
        ArgumentCase{{}, -1, "", 0, 0x83, false}, ArgumentCase{{"COM2"}, -1, "", 1, 0x83, false},
        ArgumentCase{{"com2:2400,e,7,1"}, -1, "", 1, 0xBA, false},
        ArgumentCase{{"Com1:96"}, -1, "", 0, 0xE3, false},
        ArgumentCase{{"COM1:  +009600,N"}, -1, "", 0, 0xE3, false},
        ArgumentCase{{"COM1:,,7"}, -1, "", 0, 0x82, false},
        ArgumentCase{{"off"}, -1, "", 0, 0x83, true},
        ArgumentCase{{"COM2", "OFF"}, -1, "", 1, 0x83, true},
        ArgumentCase{{"COM3"}, 2, "Error: This program can't use COM3.\n", 0, 0, false},
        ArgumentCase{{"COM0"}, 2, "Error: This program can't use COM0.\n", 0, 0, false},
        ArgumentCase{
            {"COM1:9600;N"}, 1, "Error:  \"COM1:9600;N\": Command not recognized.\n", 0, 0, false},
        ArgumentCase{{"COM1:1200,N,8,1,"},
                     1,
                     "Error:  \"COM1:1200,N,8,1,\": Command not recognized.\n",
                     0,
                     0,
                     false},
        ArgumentCase{
            {"COM1:-9600"}, 1, "Error:  \"COM1:-9600\": Command not recognized.\n", 0, 0, false},
        ArgumentCase{{"COMX"}, 1, "Error:  \"COMX\": Command not recognized.\n", 0, 0, false},
        ArgumentCase{{"COM12"}, 1, "Error:  \"COM12\": Command not recognized.\n", 0, 0, false},
        ArgumentCase{{"OFFX"}, 1, "Error:  \"OFFX\": Command not recognized.\n", 0, 0, false},
        ArgumentCase{{"/OFF"}, 1, "Error:  \"/OFF\": Command not recognized.\n", 0, 0, false},
        ArgumentCase{{"COM1", "bogus", "COM3"},
                     1,
                     "Error:  \"bogus\": Command not recognized.\n",
                     0,
                     0,
                     false}));

}  // namespace
}  // namespace kestra
