// A fresh quake list and list data file in a temporary folder, for the
// tests that decode messages into the list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "platform/clock.h"

#include "pager/pager_line.h"
#include "tests/support/scratch_dir.h"

namespace kestra::testing {

// The list data file of a test in a fresh folder, given to `data`, and the
// quake list made ready.
class ListFiles {
  public:
    void set_up(QuakeList& list, DataFile& data) {
        dir_ = testsupport::scratch_dir("kestra_list_");
        data_ = (dir_ / "kestra.dat").string();
        ASSERT_TRUE(append_to_list_file(data_, ""));
        ASSERT_TRUE(data.set_data_file_name(data_));
        data.set_load_progress(nullptr);
        ASSERT_GE(list.prepare_quake_list(), 0);
    }
    void tear_down() { std::filesystem::remove_all(dir_); }
    const std::string& data_file() const { return data_; }
    const std::filesystem::path& dir() const { return dir_; }
    // The data file's lines after the four header lines.
    std::vector<std::string> lines() const {
        std::ifstream in(data_, std::ios::binary);
        std::vector<std::string> out;
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            if (++n > 4) out.push_back(line);
        }
        return out;
    }
    std::string contents() const {
        std::ifstream in(data_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::filesystem::path dir_;
    std::string data_;
};

// What every decoding test starts from: a fixed clock, a fresh decoder
// state and pager status, the checksum test on, and an empty list with its
// files, which the framing's messages are recorded into.
struct DecodingScene {
    void set_up() {
        set_clock(&clock);
        use_pager_line(&pager);
        set_checksum_test(true);
        list.set_up(quakes, data);
        ProgramDecoding to;
        to.state = &decoder;
        to.list = &quakes;
        to.data = &data;
        set_program_decoding(to);
    }
    void tear_down() {
        set_program_decoding(ProgramDecoding{});
        use_pager_line(nullptr);
        list.tear_down();
        set_checksum_test(true);
        set_clock(nullptr);
    }
    FakeClock clock{1798634400, 0};  // 2026-12-30 12:40 GMT
    QuakeList quakes;
    DataFile data;
    DecoderState decoder;
    ListFiles list;
    PagerLine pager;  // the pager line the messages come on
};

}  // namespace kestra::testing
