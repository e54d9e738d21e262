// The update client in its helper process: what crosses the socket read defensively, a helper
// that crashes, ends early or talks nonsense answered with a clear failure, one of another version
// refused, the helper chosen at start kept when its file is replaced, root's owner check, and a
// helper that ends with the program that started it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/unique_fd.h"
#include "package_builder.h"
#include "test_support.h"
#include "updates/base64.h"
#include "updates/http_client.h"
#include "updates/minisign.h"
#include "updates/package_extract.h"
#include "updates/update_helper_client.h"
#include "updates/update_helper_protocol.h"

namespace ruvo::updates {
namespace {

namespace fs = std::filesystem;

// A frame's header: its kind and the payload's length, most significant byte first.
std::string header(char kind, std::uint32_t length) {
  // Each cast keeps only the low eight bits, so a length of 10 gives the bytes 0, 0, 0, 10 after
  // the kind, five bytes in all. The braces build the string from a list of characters, so the
  // zero bytes stay part of it.
  return std::string{kind, static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
}

// What read_frame makes of `bytes` arriving on a pipe that then closes.
Result<Frame> frame_from(const std::string& bytes) {
  // Writing and reading happen in the same thread, so `bytes` must fit in the pipe's buffer, or
  // write would block with nobody reading. The cases here are a few bytes long, even the one whose
  // header claims too large a payload.
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  UniqueFd reading(ends[0]);
  {
    // The inner scope closes the writing end before read_frame runs. Left open, it would make a
    // frame cut short block the reader for good instead of showing the end of the stream.
    UniqueFd writing(ends[1]);
    EXPECT_EQ(write(writing.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  return read_frame(reading.get());
}

TEST(UpdateHelperFrames, reads_whole_frames_and_names_what_is_wrong_with_the_rest) {
  // An empty stream has its own error, apart from a header cut short. In the "text" case 'S'
  // stands where the kind does and "egme" where the length does; the kind is what must be
  // reported, not the length.
  const struct {
    const char* name;
    std::string bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"a body piece", header('b', 3) + "abc", ""},
      {"an empty result", header('r', 0), ""},
      {"nothing", "", "the end of the stream"},
      {"a header cut short", header('b', 3).substr(0, 2), "a frame cut short"},
      {"a payload cut short", header('b', 10) + "abc", "a frame cut short"},
      {"an unknown kind", header('x', 0), "a frame of an unknown kind"},
      {"text", "Segmentation fault\n", "a frame of an unknown kind"},
      {"a payload too large", header('b', max_frame_payload + 1) + "abc",
       "a frame larger than any this program sends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = frame_from(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(frame) << frame.error();
      // The header takes five bytes. For the empty result the string ends right there, and
      // substr(5) gives an empty string rather than throwing.
      EXPECT_EQ(frame->payload, c.bytes.substr(5));
    } else {
      ASSERT_FALSE(frame);
      EXPECT_EQ(frame.error(), c.error);
    }
  }
}

TEST(UpdateHelperFrames, fields_carry_any_bytes_and_refuse_a_cut_payload) {
  // A path in a Latin-1 home folder and a server's reason phrase need not be UTF-8.
  HttpStatus status{206, "Contenido parcial \xe9", std::string("10"), std::nullopt,
                    std::string(""), std::string("bytes 0-9/10")};
  // The status mixes a byte that is not valid UTF-8, a missing value and an empty one, so that the
  // trip through packing and back shows that each survives as it was.
  auto packed = pack_fields(status_fields(status));
  auto fields = unpack_fields(packed);
  ASSERT_TRUE(fields) << fields.error();
  auto read = status_of(fields.value());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->code, 206);
  EXPECT_EQ(read->reason, status.reason);
  EXPECT_EQ(read->content_length, status.content_length);
  // A header the server did not send and one it sent empty must stay apart: etag comes back as no
  // value, last_modified as an empty string.
  EXPECT_EQ(read->etag, std::nullopt);
  EXPECT_EQ(read->last_modified, std::string(""));
  EXPECT_EQ(read->content_range, status.content_range);

  HttpRequest request{"https://localhost/pkg", {"Accept: */*", "Range: bytes=5-"}, "ruvo/2.0.2",
                      "", std::chrono::seconds(9), std::string("")};
  auto request_read = request_of(unpack_fields(pack_fields(request_fields(request))).value());
  ASSERT_TRUE(request_read) << request_read.error();
  EXPECT_EQ(request_read->headers, request.headers);
  EXPECT_EQ(request_read->stall_limit, request.stall_limit);
  // An empty proxy is a value too and must not come back as an unset one.
  EXPECT_EQ(request_read->proxy, std::string(""));

  EXPECT_FALSE(unpack_fields(packed.substr(0, packed.size() - 1)));
  // The explicit size is needed because a view made from the literal alone would stop at the first
  // zero and be empty. Two bytes are too few for a field's four-byte length.
  EXPECT_FALSE(unpack_fields(std::string_view("\0\0", 2)));
  // The number of fields is right here; only the code, in words instead of digits, makes the
  // status unreadable.
  EXPECT_FALSE(status_of(std::vector<std::string>{"two hundred", "", "-", "-", "-", "-"}));
}

// Each test starts with a signed package of one file in a folder of its own. The helper in use is
// shared by the whole process, so a test that opens another one relies on TearDown to put the
// built one back.
class UpdateHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir_.path() / "package.tar.gz",
                     test::make_package({test::file_entry("Ruvo/ruvo_app", "new", 0755)}));
    signature_ = encode_base64(test::minisign_sign(dir_.path() / "package.tar.gz",
                                                   test::fixture_key_dir() / "release.key"));
  }
  void TearDown() override { open_update_helper(RUVO_UPDATE_HELPER); }

  // A helper made of a shell script, as the tests' stand-in for one that misbehaves.
  fs::path fake_helper(const std::string& script, fs::perms mode = fs::perms::owner_all) {
    const fs::path helper = dir_.path() / "fake" / "ruvo_update_helper";
    fs::create_directories(helper.parent_path());
    // Removed rather than overwritten, so that a helper still held open from an earlier case keeps
    // its own content, and the new file does not inherit the old one's mode.
    fs::remove(helper);
    test::write_file(helper, "#!/bin/sh\n" + script);
    // Set after writing, because the umask does not limit a change of mode as it does the creation
    // of a file; the group's write right asked for by the root test would otherwise depend on it.
    fs::permissions(helper, mode);
    return helper;
  }

  Result<> verify() {
    // The package is read from its path at each call while the signature stays the one made in
    // SetUp, so a test can change the file and call this again to see it refused.
    return verify_minisign_file(dir_.path() / "package.tar.gz", PackageDigest{},
                                test::fixture_public_key(), signature_);
  }

  test::TempDir dir_;
  std::string signature_;
};

TEST_F(UpdateHelper, checks_a_signature_and_unpacks_in_the_built_helper) {
  ASSERT_TRUE(verify()) << verify().error();
  const fs::path into = dir_.path() / "into";
  fs::create_directory(into);
  int entries = 0;
  auto unpacked = extract_package(dir_.path() / "package.tar.gz", into, [&] { ++entries; });
  ASSERT_TRUE(unpacked) << unpacked.error();
  // The package holds "Ruvo/ruvo_app" and the file arrives as "ruvo_app": its top folder is
  // dropped on unpacking.
  EXPECT_EQ(test::read_file(into / "ruvo_app"), "new");
  EXPECT_EQ(entries, 1);

  test::write_file(dir_.path() / "package.tar.gz", "changed");
  auto refused = verify();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The signature verification failed");
}

TEST_F(UpdateHelper, a_helper_that_fails_is_a_failure_with_a_clear_text) {
  const struct {
    const char* name;
    // `$$` is the shell's own pid, so the helper itself dies by the signal. The printf escapes are
    // octal: \020 promises 16 bytes where only "ok" follows, and \006 announces six, a field
    // length of 2 and the text "no".
    std::string script;
    std::string error;  // what follows "the update helper <path> "
  } cases[] = {
      {"crashes", "kill -SEGV $$\n",
       "ended without an answer: it was killed by signal 11 (Segmentation fault)"},
      {"exits without a result", "exit 3\n", "ended without an answer: it exited with status 3"},
      {"writes text", "echo 'hello'\n", "sent a malformed answer: a frame of an unknown kind"},
      {"cuts a frame short", "printf 'r\\000\\000\\000\\020ok'\n",
       "sent a malformed answer: a frame cut short"},
      {"sends an entry to a signature check", "printf 'e\\000\\000\\000\\000'\n",
       "sent a malformed answer: a frame out of place"},
      {"answers neither", "printf 'r\\000\\000\\000\\006\\000\\000\\000\\002no'\n",
       "sent a malformed answer: a result that is neither"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path helper = fake_helper(c.script);
    // Needed in each round: a helper once opened stays in use even when another file takes its
    // path, so the previous script would otherwise answer.
    open_update_helper(helper);
    auto verified = verify();
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "the update helper " + helper.string() + " " + c.error);
  }
}

TEST_F(UpdateHelper, a_crash_in_any_operation_fails_that_operation) {
  const fs::path helper = fake_helper("kill -KILL $$\n");
  open_update_helper(helper);
  // Only the start of the text is compared, up to the signal's number; what follows it is left
  // open.
  const std::string ended =
      "the update helper " + helper.string() + " ended without an answer: it was killed by signal 9";
  // Nothing has to listen on port 1, since the script kills itself before any connection is tried.
  auto fetched = http_get({"https://localhost:1/latest.json", {}, "ruvo", "", {}, ""},
                          [](const HttpStatus&, std::span<const std::uint8_t>) { return success(); });
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().starts_with(ended)) << fetched.error();
  fs::create_directory(dir_.path() / "into");
  auto unpacked = extract_package(dir_.path() / "package.tar.gz", dir_.path() / "into");
  ASSERT_FALSE(unpacked);
  EXPECT_TRUE(unpacked.error().starts_with(ended)) << unpacked.error();
}

TEST_F(UpdateHelper, a_helper_of_another_version_refuses_with_the_reason) {
  // The request a shell speaking protocol 2 would send.
  const std::string fields = pack_fields(std::vector<std::string>{"2", "verify", "a", "b", "c"});
  test::write_file(dir_.path() / "request", header('q', fields.size()) + fields);
  test::write_file(dir_.path() / "answer", "");
  // The helper takes its request on standard input and answers on standard output. The paths are
  // passed as $0, $1 and $2, so the shell does not parse them, and exec makes the status the
  // helper's own. It is 0 even for a refusal, which travels as a result frame.
  ASSERT_EQ(test::run({"/bin/sh", "-c", "exec \"$0\" <\"$1\" >\"$2\"", RUVO_UPDATE_HELPER,
                       (dir_.path() / "request").string(), (dir_.path() / "answer").string()}),
            0);
  auto frame = frame_from(test::read_file(dir_.path() / "answer"));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->kind, FrameKind::result);
  EXPECT_EQ(unpack_fields(frame->payload).value(),
            (std::vector<std::string>{"error",
                                      "the update helper belongs to another version of the "
                                      "program: it speaks protocol 3, the program 2"}));
}

TEST_F(UpdateHelper, keeps_the_helper_it_opened_when_the_file_is_replaced) {
  const fs::path copy = dir_.path() / "bundle" / "lib" / "ruvo_update_helper";
  fs::create_directories(copy.parent_path());
  fs::copy_file(RUVO_UPDATE_HELPER, copy);
  open_update_helper(copy);
  // As an update or the package manager would: the old file goes, another takes its name.
  fs::rename(copy, copy.string() + ".old");
  // From here on the opened helper has no name left in the file system and can be reached only
  // through what open_update_helper kept.
  fs::remove(copy.string() + ".old");
  // The replacement exits without an answer, so a signature that verifies can only have been
  // checked by the helper opened before.
  test::write_file(copy, "#!/bin/sh\nexit 1\n");
  fs::permissions(copy, fs::perms::owner_all);
  auto verified = verify();
  EXPECT_TRUE(verified) << verified.error();
}

TEST_F(UpdateHelper, a_missing_helper_or_as_root_one_that_others_may_write_is_refused) {
  const fs::path missing = dir_.path() / "nowhere" / "ruvo_update_helper";
  // Opening reports nothing here; the failure comes out at the first operation that needs the
  // helper.
  open_update_helper(missing);
  auto verified = verify();
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "cannot open the update helper " + missing.string() +
                                  ": No such file or directory");

  // The owner check concerns root alone, so the skip comes after the part that holds for any user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // The file belongs to root, yet its group may write to it, which is enough for a refusal. Had
  // the script run, the error would speak of a helper that ended without an answer.
  const fs::path writable = fake_helper("exit 0\n", fs::perms::owner_all | fs::perms::group_all);
  open_update_helper(writable);
  verified = verify();
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "the update helper is refused: " + writable.string() +
                                  " may be changed by others than root");
}

// The pid of a process whose parent is `parent` and whose name is `name`, or 0.
pid_t child_named(pid_t parent, const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes, and processes that ended since the listing, give no
    // line.
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    // A process name may itself contain spaces and parentheses, so the last ')' marks its end.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // In "4242 (ruvo_update_hel) S 4200 ..." this skips the parenthesis and the space, leaving the
    // state S and the parent 4200 to be read.
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == name) {
      return std::stoi(line.substr(0, open));
    }
  }
  return 0;
}

// Gone, or a zombie that its new parent has not reaped yet.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  return line.substr(line.rfind(')') + 2, 1) == "Z";
}

TEST_F(UpdateHelper, ends_with_the_program_that_started_it) {
  // A server that takes the connection and never answers holds the helper in its transfer.
  const UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  // The port stays 0, so the system picks a free one, which getsockname then tells.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // No accept is needed: the system completes connections waiting in the queue, and the client
  // then waits for a TLS answer that never comes.
  ASSERT_EQ(listen(listener.get(), 4), 0);
  ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url =
      "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json";

  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    (void)http_get({url, {}, "ruvo", "", std::chrono::seconds(60), ""},
                   [](const HttpStatus&, std::span<const std::uint8_t>) { return success(); });
    // Leaves without running the test program's exit handlers or flushing its buffers a second
    // time in the child.
    _exit(0);
  }
  pid_t helper = 0;
  // Waits up to 500 times 20 ms, 10 seconds.
  for (int tries = 0; tries < 500 && helper == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Linux keeps 15 characters of a process name, so "ruvo_update_helper" shows up cut. Before it
    // runs the helper's program, a forked child still bears the test program's name and is not
    // matched.
    helper = child_named(program, "ruvo_update_hel");
  }
  // SIGKILL leaves the program no chance to stop its helper, which has to end without its help.
  kill(program, SIGKILL);
  // Reaped before the assertion below, which leaves the test when no helper was found.
  waitpid(program, nullptr, 0);
  ASSERT_NE(helper, 0) << "the program started no helper";
  bool ended = false;
  // At most 5 seconds more. With the 10 above this stays well under the transfer's stall limit of
  // 60, so a helper that merely timed out would not pass for one that followed its program.
  for (int tries = 0; tries < 250 && !ended; ++tries) {
    ended = has_ended(helper);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended) << "the helper " << helper << " outlived the program";
  // A helper that did outlive the program is not left running after the test.
  if (!ended) kill(helper, SIGKILL);
}

}  // namespace
}  // namespace ruvo::updates
