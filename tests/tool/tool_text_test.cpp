// SPDX-License-Identifier: MIT
// The words of the report for people: streams, times, indicators, splices.
#include <gtest/gtest.h>

#include <sstream>

#include "base/printable.h"
#include "render/ts/ts_text_parts.h"

namespace {

using namespace zvprobe;

const Style kPlain(false);

std::string stream(const char* codec, const char* details, const char* languages = "[]") {
    const Json json = {{"stream_type", 6},
                       {"codec", Json::parse(codec)},
                       {"languages", Json::parse(languages)},
                       {"details", Json::parse(details)}};
    return stream_text(json, false);
}

std::string video(const char* size, const char* rest) {
    return std::string("{") + size + R"(, "profile": "High", "level": "4.0", )" + rest + "}";
}

TEST(Printable, TellsNoUserOrPasswordOfAUrl) {
    for (const auto& [text, shown] : {
             std::pair{"http://user:pw@host/a", "http://***@host/a"},
             {"HTTPS://user:p@w:pw@host:81?x@y", "HTTPS://***@host:81?x@y"},
             {"http://:pw@[::1]:81/", "http://***@[::1]:81/"},
             {"rtsp://u:pw@h and tcp://u:pw@h", "rtsp://***@h and tcp://***@h"},
             {"http://u:p/w@host/x", "http://***@host/x"},
             {"http://u:p?w#@host", "http://***@host"},
             {"http://tOken@host:81/a@b", "http://***@host:81/a@b"},
             // And there is none in these.
             {"http://host:81/a:b@c", "http://host:81/a:b@c"},
             {"http://[::1]/a@c", "http://[::1]/a@c"},
             {"udp://fe80::1@239.1.1.1:5", "udp://fe80::1@239.1.1.1:5"},
             {"rtp://[::1]@[ff3e::1]:5", "rtp://[::1]@[ff3e::1]:5"},
             {"a:b@c", "a:b@c"},
             {"://", "://"},
         })
        EXPECT_EQ(printable(text), shown);
}

TEST(StreamText, SpeaksOfPicturesAsPeopleDo) {
    const char* const hd = R"("width": 1920, "height": 1080)";
    const char* const usual = R"("frame_rate": 25.0, "bit_depth": 8, "chroma": "4:2:0")";
    const auto with = [&](const char* scan) {
        return video(hd, (scan + std::string(usual)).c_str());
    };
    EXPECT_EQ(stream("\"h264\"", with("\"interlaced\": true, ").c_str()),
              "H.264 High@4.0 1920x1080i 25 fps");
    EXPECT_EQ(stream("\"hevc\"", with("\"interlaced\": false, ").c_str()),
              "HEVC High@4.0 1920x1080p 25 fps");
    EXPECT_EQ(stream("\"mpeg2video\"", with("\"interlaced\": null, ").c_str()),
              "MPEG-2 video High@4.0 1920x1080 25 fps");
    EXPECT_EQ(stream("\"av1\"", R"({"width": null, "height": null, "profile": null, "level": null,
        "interlaced": null, "frame_rate": 29.97002997, "bit_depth": 10, "chroma": "4:2:2"})"),
              "AV1 29.97 fps 10 bit 4:2:2");
}

TEST(StreamText, NamesTheFirstPagesOfSubtitles) {
    Json teletext = {{"stream_type", 6},
                     {"codec", "dvb_teletext"},
                     {"languages", {"fin"}},
                     {"details", nullptr},
                     {"pages", Json::array()}};
    for (int page = 100; page < 106; ++page)
        teletext["pages"].push_back({{"page", page},
                                     {"language", "fin"},
                                     {"use", page == 100 ? "teletext" : "subtitle"},
                                     {"hearing_impaired", page == 102}});
    EXPECT_EQ(stream_text(teletext, false),
              "teletext fin page 101 page 102 hearing impaired page 103 ...");
}

TEST(StreamText, SpeaksOfSoundAsPeopleDo) {
    const auto sound = [](const char* codec, int channels, const char* profile) {
        const std::string details = R"({"sample_rate": 48000, "bit_rate_bps": null, "channels": )" +
                                    std::to_string(channels) + ", \"profile\": " + profile + "}";
        return stream(codec, details.c_str(), R"(["fre"])");
    };
    EXPECT_EQ(sound("\"eac3\"", 2, "null"), "E-AC-3 48 kHz stereo fre");
    EXPECT_EQ(sound("\"aac\"", 1, "\"LC\""), "AAC LC 48 kHz mono fre");
    EXPECT_EQ(sound("\"ac3\"", 6, "null"), "AC-3 48 kHz 5.1 fre");
    EXPECT_EQ(sound("\"truehd\"", 8, "null"), "TrueHD 48 kHz 7.1 fre");
    EXPECT_EQ(sound("\"opus\"", 3, "null"), "Opus 48 kHz 3 channels fre");
    EXPECT_EQ(sound("\"dts\"", 6, "\"DTS-HD MA\""), "DTS-HD MA 48 kHz 5.1 fre");
    EXPECT_EQ(stream("\"dvb_subtitle\"", "null", R"(["deu", "eng"])"), "DVB subtitles deu,eng");
    EXPECT_EQ(stream("null", "null"), "type 0x06");
    EXPECT_EQ(stream("\"not_yet\\u001b\"", "null"), "not_yet\\x1b");
}

TEST(TimeText, CountsHoursMinutesSeconds) {
    EXPECT_EQ(time_text(0), "0:00:00.000");
    EXPECT_EQ(time_text(83.4564), "0:01:23.456");
    EXPECT_EQ(time_text(59.9996), "0:01:00.000");
    EXPECT_EQ(time_text(100 * 3600 + 5025), "101:23:45.000");
    EXPECT_EQ(time_text(-1.5), "-0:00:01.500");
    EXPECT_LT(time_text(1e300).size(), 40u);
}

Json indicator(const char* id, const char* name, const Json& count) {
    return {{"id", id},       {"name", name},   {"measured", !count.is_null()},
            {"count", count}, {"first_s", 1.0}, {"last_s", 83.456}};
}

std::string indicators(const char* source, const Json& constant_rate, const Json& list,
                       EventTallies events = {}) {
    TsReport report = {.survey = {{"clock", {{"source", source}, {"constant_rate", constant_rate}}},
                                  {"tr101290", list}},
                       .events = std::move(events),
                       .resolver = {}};
    std::ostringstream out;
    print_indicators(out, report, kPlain);
    return out.str();
}

TEST(IndicatorText, SaysWhatWasNotMeasuredAndWhy) {
    const Json timed = {indicator("1.4", "Continuity_count_error", 0),
                        indicator("2.4", "PCR_accuracy_error", nullptr),
                        indicator("3.3", "Buffer_error", nullptr),
                        indicator("3.10", "Data_delay_error", nullptr)};
    const std::string head = "\n  TR 101 290   no error\n  not measured ";
    const std::string rest = "; 3.3, 3.10 (needs a decoder model)\n";
    EXPECT_EQ(indicators("pcr", false, timed), head + "2.4 (not constant rate)" + rest);
    EXPECT_EQ(indicators("pcr", nullptr, timed), head + "2.4 (too few PCRs)" + rest);
    EXPECT_EQ(indicators("arrival", nullptr, timed), head + "2.4 (time is that of arrival)" + rest);
    EXPECT_EQ(indicators("none", nullptr, timed),
              head + "all but 1.4 (no PCR; 3.3, 3.10 need a decoder model)\n");
}

TEST(IndicatorText, HasALineForEachThatCounted) {
    EventTallies events;
    for (const int pid : {0x30, 0x20, 0x30, 5, 6, 7, 8, 9, 10, 11})
        events.add({.time_s = 1,
                    .offset = 0,
                    .pid = pid,
                    .kind = "Continuity_count_error",
                    .indicator = "1.4",
                    .message = ""});
    const std::string text = indicators(
        "pcr", true,
        {indicator("1.4", "Continuity_count_error", 10), indicator("2.2", "CRC_error", 0)}, events);
    EXPECT_NE(text.find("1.4 Continuity_count_error     10  0:00:01.000  0:01:23.456  "
                        "0x5, 0x6, 0x7, 0x8, 0x20, 0x30, ...\n"),
              text.npos)
        << text;
    EXPECT_EQ(text.find("CRC_error "), text.npos) << text;
}

TEST(ChangeText, ListsTheFirstSplices) {
    EventTallies events;
    for (int i = 0; i < 12; ++i) {
        const std::string message = "splice_insert " + std::to_string(i);
        events.add({.time_s = i + 0.5,
                    .offset = 7,
                    .pid = 0x1F4,
                    .kind = "splice",
                    .indicator = nullptr,
                    .message = message.c_str()});
    }
    std::ostringstream out;
    print_changes(out, events, kPlain);
    EXPECT_EQ(out.str().find("changes"), std::string::npos);
    EXPECT_NE(out.str().find("\n    0:00:09.500  0x1f4  splice_insert 9\n    and 2 more\n"),
              std::string::npos)
        << out.str();
}

}  // namespace
