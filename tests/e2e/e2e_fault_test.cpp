// SPDX-License-Identifier: MIT
// The tool where the world fails it: no room on the disk, no directory for its log, a signal in the
// middle. It says so, and nothing that is only half of a file has a final name.
#include <algorithm>
#include <set>

#include "support/loopback.h"
#include "support/tool_process.h"
#include "support/tool_run.h"

namespace {

using namespace zvtest;
using Names = std::set<std::string>;

const std::string kIn = "'" + media("single.ts") + "' ";
const std::string kNewPids = "--program 7 --pmt 0x200 --pcr 0x201 --es 0x201,0x202 ";

class Fault : public ToolTest {
  protected:
    Names names() const {
        Names all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().filename() != "stderr") all.insert(entry.path().filename());
        return all;
    }
};

TEST_F(Fault, AFullDiskLeavesNoPartOfAFile) {
    file("kept");
    const std::string commands[] = {
        "zvprobe extract " + kIn + "es",
        "zvprobe rtp " + kIn + "stream",
        "zvprobe remap " + kIn + "stream " + kNewPids,
        "zvprobe remap " + kIn + "new " + kNewPids,
    };
    for (const std::string& command : commands) {
        const Outcome outcome = shell("ulimit -f 100; " + command);
        EXPECT_EQ(outcome.status, 3) << command;
        EXPECT_NE(outcome.err.find("cannot be written: File too large"), outcome.err.npos);
        EXPECT_EQ(names(), Names{"stream"}) << command;
        EXPECT_EQ(read_file(dir_ / "stream"), "kept");
    }
    // Full at the very last piece.
    EXPECT_EQ(shell("ulimit -f 610; zvprobe remap " + kIn + "new " + kNewPids).status, 3);
    for (const char* command : {"", "--json "})
        EXPECT_EQ(shell(std::string("zvprobe ") + command + kIn + "> /dev/full").status, 3);
    EXPECT_EQ(shell("zvprobe remap " + kIn + "/dev/full " + kNewPids).status, 3);
    EXPECT_EQ(shell("zvprobe remap " + kIn + "new " + kNewPids).status, 0);  // with room it works
    EXPECT_EQ(names(), (Names{"stream", "new"}));
}

TEST_F(Fault, ALogThatCannotBeWrittenCostsTheLogOnly) {
    std::filesystem::create_symlink("/dev/full", dir_ / "tsMonitor.txt");
    std::filesystem::create_symlink("/dev/full", dir_ / "full");
    const auto expect_same = [&](const std::string& setting, const std::string& command) {
        const auto untimed = [](const std::string& out) {
            return out.substr(0, out.find("  monitored "));
        };
        const std::string expected = untimed(shell("zvprobe " + command).out);
        const Outcome outcome = shell(setting + command);
        EXPECT_EQ(outcome.status, 0) << setting;
        EXPECT_EQ(untimed(outcome.out), expected) << setting;
        EXPECT_NE(expected, "");
    };
    for (const std::string directory : {"$PWD/none/below", "/dev/null/none", "/proc", "$PWD"}) {
        for (const char* command : {"--json ", "monitor "})
            expect_same("export ZVLOG_DIR=\"" + directory + "\"; zvprobe ", command + kIn);
    }
    for (const std::string log : {"none/log", "full", "/dev/null/log"})
        expect_same("zvprobe -v --log " + log + " ", "--json " + kIn);
}

TEST_F(Fault, NoLogIsWrittenThatWasNotAskedFor) {
    file(read_file(media("single.ts")).substr(0, 50 * 188));
    for (const std::string& command :
         {kIn, "monitor " + kIn, "extract " + kIn + ".", "rtp " + kIn + "new",
          std::string("pace stream"), "remap " + kIn + "new " + kNewPids,
          std::string("build null new")}) {
        const Outcome outcome =
            shell("export ZVLOG_DIR=\"$PWD/logs\"; zvprobe -vvv " + command + " > /dev/null");
        EXPECT_EQ(outcome.status, 0) << command;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "logs")) << command;
    }
    EXPECT_EQ(shell("ZVLOG_DIR=\"$PWD/logs\" '" ZV_PROBE_BINARY "' --log told " + kIn).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "logs") || std::filesystem::exists(dir_ / "told"));
}

// Half of what the server has promised, or less.
void serve_badly(int fd) {
    const std::string bytes = read_file(media("single.ts")),
                      half = bytes.substr(0, bytes.size() / 2);
    std::string request(2048, '\0');
    request.resize(static_cast<size_t>(std::max<ssize_t>(recv(fd, request.data(), 2048, 0), 0)));
    const auto asks = [&](const char* page) {
        return request.starts_with(std::string("GET ") + page);
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string whole = ok + "Content-Length: " + std::to_string(bytes.size()) + "\r\n\r\n";
    char chunk[32];
    std::snprintf(chunk, sizeof chunk, "%zx\r\n", half.size());
    if (asks("/closes")) return send_all(fd, whole + half);
    if (asks("/nothing")) return send_all(fd, whole);
    if (asks("/chunks"))
        return send_all(fd,
                        ok + "Transfer-Encoding: chunked\r\n\r\n" + chunk + half + "\r\nzz\r\n");
    if (asks("/icy")) return send_all(fd, "ICY 200 OK\r\nicy-name: x\r\n\r\n" + bytes);
    if (asks("/bare")) send_all(fd, bytes);
}

TEST_F(Fault, AServerThatBreaksItsPromiseIsToldAndLeavesNoFile) {
    const Server server(serve_badly);
    const Server stalling([](int fd) {
        send_all(fd, read_file(media("single.ts")).substr(0, 157826));
        wait_for_hang_up(fd);
    });
    const std::string at = "127.0.0.1:" + std::to_string(server.port);
    const std::pair<std::string, const char*> sources[] = {
        {"http://" + at + "/closes",
         "byte 157826: reading stopped: the server closed the connection"},
        {"http://" + at + "/nothing", "the server closed the connection early"},
        {"http://" + at + "/chunks",
         "reading stopped: the reply is damaged, as a wrong chunk size"},
        {"http://" + at + "/icy", "the reply is not HTTP"},
        {"http://" + at + "/bare", "the reply is not HTTP"},
        {"tcp://127.0.0.1:" + std::to_string(stalling.port) + "?timeout=50",
         "byte 157826: reading stopped: Connection timed out"},
    };
    file("kept");
    for (const auto& [url, message] : sources) {
        for (const std::string& command :
             {"'" + url + "'", "extract '" + url + "' es", "rtp '" + url + "' stream"}) {
            const Outcome outcome = shell("export no_proxy='*'; zvprobe " + command);
            if (outcome.err.find("Function not implemented") != std::string::npos)
                GTEST_SKIP() << "built without libcurl";
            EXPECT_EQ(outcome.status, 3) << command;
            EXPECT_NE(outcome.err.find("zvprobe: " + url + ": "), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find(message), std::string::npos) << command << outcome.err;
            EXPECT_EQ(names(), Names{"stream"}) << command;
            EXPECT_EQ(read_file(dir_ / "stream"), "kept") << command;
        }
    }
}

TEST_F(Fault, APasswordInAUrlIsToldOnlyToTheServer) {
    std::string asked;
    const Server server([&asked](int fd) {
        std::string bytes = read_file(media("single.ts"));
        bytes.erase(size_t{300} * 188, 188);  // of which logs tell
        char request[2048];
        const ssize_t size = recv(fd, request, sizeof request, 0);
        asked.append(request, size > 0 ? static_cast<size_t>(size) : 0);
        send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
                         "\r\n\r\n" + bytes.substr(0, bytes.size() / 2));
    });
    const std::string url = "http://user:sEcret@127.0.0.1:" + std::to_string(server.port) + "/a.ts";
    file("[a]\nurl = '" + url + "'\n[b]\nurl = gopher://user:sEcret@x\n");
    for (const char* const command :
         {"-vvvvv --log log $U", "--json $U", "--html - $U", "rtp -v $U", "extract -v $U es",
          "flv-meta $U out", "mp3-fix $U out", "remap --drop 1 $U out",
          "pace --to udp://127.0.0.1:9 $U", "monitor -v $U", "monitor --json-lines $U",
          "--json $U $U", "--unknown=$U", "monitor $U $U", "monitor --config stream",
          "extract $U a $U"}) {
        const Outcome outcome = shell("export no_proxy='*' U='" + url + "'; zvprobe " + command);
        if (outcome.err.find("Function not implemented") != std::string::npos)
            GTEST_SKIP() << "built without libcurl";
        const std::string told = outcome.out + outcome.err + folder_.get("log");
        EXPECT_EQ(told.find("sEcret"), told.npos) << command << told;
        EXPECT_NE(told.find("://***@"), told.npos) << command << told;
    }
    EXPECT_NE(asked.find("Authorization: Basic dXNlcjpzRWNyZXQ="), std::string::npos) << asked;
}

// What is copied of a source that has not ended gets no name; with the report so far, and a word.
TEST_F(Fault, ASignalInTheMiddleLeavesNoCopy) {
    file("kept");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"extract", "-", "es"}, {"rtp", "-", "stream"}}) {
        const Pipe in;
        Pipe out;
        ToolProcess tool(dir_, command, in.read_end, out.write_end);
        Pipe::close_end(out.write_end);
        in.write_all(read_file(media("single.ts")));
        EXPECT_TRUE(await([&] { return in.fill() == 0; }));
        tool.send(SIGTERM);
        EXPECT_EQ(out.read_all().empty(), command[0] == "extract");
        EXPECT_EQ(tool.wait(), 128 + SIGTERM) << command[0];
        EXPECT_NE(read_file(dir_ / "stderr").find("-: interrupted, nothing is written"),
                  std::string::npos);
        EXPECT_EQ(names(), Names{"stream"});
        EXPECT_EQ(read_file(dir_ / "stream"), "kept");
    }
}

}  // namespace
