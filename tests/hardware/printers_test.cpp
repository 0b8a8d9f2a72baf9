// Printer routes against real peers: loopback sinks, pseudo-terminals and stub spooler
// programs first on PATH; plus the child-process runner they rest on.
#include "platform/printers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "device_fixtures.h"
#include "hardware/printer_service.h"
#include "platform/platform.h"
#include "platform/serial.h"

namespace tarnik {
namespace {

using namespace std::chrono_literals;
using hardware::printer_service::Limits;
using hardware::printer_service::send_to_printer;
using test::hex;

const std::string kJob = std::string(
                             "\x1b\x40"
                             "Fi\xFE\n",
                             6) +
                         std::string("\x1d\x56\x41\x03", 4);

TEST(ChildProcesses, output_exit_codes_signals_and_time_outs_are_reported) {
  auto r = platform::run_process(
      {"sh", "-c", "printf out; printf err >&2; head -c 200000 /dev/zero >&2; exit 3"}, 10s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->out, "out");
  EXPECT_EQ(r->err.size(), 200003u);  // both pipes drained: a full stderr does not stall the child
  EXPECT_FALSE(r->timed_out);

  r = platform::run_process({"sh", "-c", "kill -9 $$"}, 10s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, -1);

  const auto t0 = std::chrono::steady_clock::now();
  r = platform::run_process({"sleep", "30"}, 300ms);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);

  // A grandchild keeping the pipes open does not hold the caller once the child has ended.
  const auto t1 = std::chrono::steady_clock::now();
  r = platform::run_process({"sh", "-c", "sleep 20 & echo hi"}, 15s);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->out, "hi\n");
  EXPECT_LT(std::chrono::steady_clock::now() - t1, 5s);

  r = platform::run_process({"cat"}, 5s);  // stdin is /dev/null
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->exit_code, 0);

  r = platform::run_process({"tarnik-no-such-program"}, 5s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(PrinterModes, an_unknown_or_lower_case_mode_is_refused) {
  for (const char* mode : {"usb", "Ethernet", "", "TCP"}) {
    EXPECT_EQ(send_to_printer(mode, "127.0.0.1:1", 9600, "x").error(), "Geçersiz yazıcı modu") << mode;
  }
}

TEST(TcpPrinter, the_job_arrives_whole_at_the_default_port_and_at_a_given_one) {
  {
    test::SinkPrinter sink("127.0.0.3", 9100);
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(send_to_printer("ETHERNET", "127.0.0.3", 9600, kJob).ok());
    EXPECT_EQ(hex(sink.bytes()), hex(kJob));
  }
  test::SinkPrinter sink("127.0.0.1", 0);
  ASSERT_TRUE(send_to_printer("ETHERNET", "127.0.0.1:" + std::to_string(sink.port()), 9600, "").ok());
  EXPECT_TRUE(sink.connected());
  EXPECT_EQ(sink.bytes(), "");
}

TEST(TcpPrinter, ipv6_with_brackets_connects_and_other_texts_are_no_address) {
  test::SinkPrinter sink("::1", 0);
  ASSERT_TRUE(sink.ok());
  ASSERT_TRUE(send_to_printer("ETHERNET", "[::1]:" + std::to_string(sink.port()), 9600, kJob).ok());
  EXPECT_EQ(hex(sink.bytes()), hex(kJob));
  for (const char* bad : {"printer.local", "::1", "[::1]"}) {
    EXPECT_EQ(send_to_printer("ETHERNET", bad, 9600, kJob).error(),
              "Geçersiz IP adresi: invalid socket address syntax")
        << bad;
  }
}

TEST(TcpPrinter, a_closed_port_and_a_printer_that_never_reads_give_their_errors) {
  int port = 0;
  {
    test::Listener gone("127.0.0.1", 0);
    port = gone.port();
  }
  EXPECT_EQ(send_to_printer("ETHERNET", "127.0.0.1:" + std::to_string(port), 9600, kJob).error(),
            "Yazıcıya bağlanılamadı: Connection refused");

  // Accepted by the kernel, never read: the write waits for room and gives up at the limit.
  test::Listener stuck("127.0.0.1", 0, 16, 4096);
  Limits limits;
  limits.tcp_write_ms = 1000;
  const auto t0 = std::chrono::steady_clock::now();
  auto r = send_to_printer("ETHERNET", "127.0.0.1:" + std::to_string(stuck.port()), 9600,
                           std::string(16 << 20, 'x'), limits);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Yazıcıya gönderilemedi: yazıcı 1 saniye içinde veri almadı");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

TEST(TcpPrinter, a_printer_that_hangs_up_mid_job_gives_the_system_text) {
  test::Listener l("127.0.0.1", 0);
  std::thread peer([&] {
    const int c = l.accept();
    char buf[1000];
    (void)!::recv(c, buf, sizeof buf, 0);
    ::close(c);  // unread data: the kernel answers with a reset
  });
  auto r =
      send_to_printer("ETHERNET", "127.0.0.1:" + std::to_string(l.port()), 9600, std::string(32 << 20, 'x'));
  peer.join();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error() == "Connection reset by peer" || r.error() == "Broken pipe") << r.error();
}

TEST(SerialPrinter, the_job_arrives_raw_on_the_terminal) {
  test::Pty pty;
  ASSERT_TRUE(send_to_printer("SERIAL", pty.path(), 9600, kJob + "a\nb\n").ok());
  // No output processing: LF stays LF.
  EXPECT_EQ(hex(pty.read_until_quiet()), hex(kJob + "a\nb\n"));
  ASSERT_TRUE(send_to_printer("USB", pty.path(), 19200, "").ok());
  EXPECT_EQ(pty.read_until_quiet(), "");
}

TEST(SerialPrinter, a_printer_that_never_reads_fails_at_the_write_limit) {
  test::Pty pty;  // the master is never read: the terminal's buffer fills
  Limits limits;
  limits.serial_ms = 300;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(send_to_printer("SERIAL", pty.path(), 9600, std::string(1 << 20, 'x'), limits).error(),
            "Connection timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(SerialPrinter, a_port_that_is_not_a_terminal_or_not_there_fails_with_its_name) {
  EXPECT_EQ(send_to_printer("SERIAL", "/dev/null", 9600, "x").error(),
            "Yazıcı portu açılamadı (/dev/null): Inappropriate ioctl for device");
  EXPECT_EQ(send_to_printer("SYSTEM", "/DEV/ttyTK-none", 9600, "x").error(),
            "Yazıcı portu açılamadı (/DEV/ttyTK-none): No such file or directory");
  EXPECT_EQ(send_to_printer("USB", "Comet_80", 9600, "x").error(),
            "Yazıcı portu açılamadı (Comet_80): No such file or directory");
  EXPECT_EQ(send_to_printer("SERIAL", "com3", 9600, "x").error(),
            "Yazıcı portu açılamadı (com3): No such file or directory");
  test::Pty pty;
  EXPECT_EQ(send_to_printer("SERIAL", pty.path(), 12345, "x").error(),
            "Yazıcı portu açılamadı (" + pty.path() + "): Invalid argument");
}

TEST(SerialPorts, a_held_port_cannot_be_opened_twice) {
  test::Pty pty;
  auto first = platform::SerialPort::open(pty.path(), 9600, 100, 100);
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = platform::SerialPort::open(pty.path(), 9600, 100, 100);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(send_to_printer("SERIAL", pty.path(), 9600, "x").error(),
            "Yazıcı portu açılamadı (" + pty.path() + "): " + second.error());
  first->close();
  EXPECT_TRUE(platform::SerialPort::open(pty.path(), 9600, 100, 100).ok());
}

TEST(SerialPorts, the_list_keeps_entries_with_a_device_and_real_uarts) {
  test::TempDir root;
  auto entry = [&](const std::string& name, bool device, const char* type) {
    std::filesystem::create_directories(root.path() / name);
    if (device) std::filesystem::create_directories(root.path() / name / "device");
    if (type) std::ofstream(root.path() / name / "type") << type << "\n";
  };
  entry("ttyUSB0", true, nullptr);
  entry("ttyS1", true, "0");
  entry("ttyS0", true, "4");
  entry("tty1", false, nullptr);
  entry("ttyACM0", true, nullptr);
  auto ports = platform::enumerate_serial_ports(root.path());
  ASSERT_TRUE(ports.ok());
  EXPECT_EQ(*ports, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
  EXPECT_FALSE(platform::enumerate_serial_ports(root.path() / "none").ok());
}

// A stub `lp` that logs its argv (one per line), copies its file and answers as told.
void add_lp_stub(test::StubPath& stubs) {
  stubs.add("lp",
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_DIR/lp.argv\"; done\n"
            "for a in \"$@\"; do last=\"$a\"; done\n"
            "cp \"$last\" \"$STUB_DIR/lp.file\"\n"
            "printf '%s' \"$STUB_STDERR\" >&2\n"
            "exit ${STUB_EXIT:-0}\n");
  ::setenv("STUB_DIR", stubs.dir().c_str(), 1);
}

TEST(SystemPrinter, the_text_goes_to_lp_by_argv_and_the_job_file_is_removed) {
  test::ScratchTmp tmp;
  test::StubPath stubs;
  add_lp_stub(stubs);
  ::setenv("STUB_EXIT", "0", 1);
  const std::string name = "Fis'Yazıcı’; rm -rf x";
  ASSERT_TRUE(send_to_printer("SYSTEM", name, 9600, kJob).ok());
  const std::string argv = test::read_file(stubs.dir() / "lp.argv");
  const auto lines_end = argv.find("--\n");
  ASSERT_NE(lines_end, std::string::npos);
  EXPECT_EQ(argv.substr(0, lines_end), "-d\n" + name + "\n");
  const std::string file = argv.substr(lines_end + 3, argv.size() - lines_end - 4);
  EXPECT_EQ(file.find((tmp.path() / "print_job_").string()), 0u);
  EXPECT_EQ(file.size() - tmp.path().string().size(), 1 + 10 + 36 + 4u);
  EXPECT_EQ(file.substr(file.size() - 4), ".bin");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.file"), "Fiş\n");
  EXPECT_TRUE(tmp.job_files().empty());
}

TEST(SystemPrinter, a_failing_lp_gives_its_stderr_and_a_missing_one_keeps_the_file) {
  test::ScratchTmp tmp;
  test::StubPath stubs;
  add_lp_stub(stubs);
  ::setenv("STUB_EXIT", "1", 1);
  ::setenv("STUB_STDERR", "lp: The printer or class does not exist.", 1);
  EXPECT_EQ(send_to_printer("USB", "USB001", 9600, kJob).error(),
            "Yazıcıya gönderilemedi: lp: The printer or class does not exist.");
  EXPECT_TRUE(tmp.job_files().empty());
  ::unsetenv("STUB_STDERR");
  ::setenv("STUB_EXIT", "0", 1);

  stubs.hide_all();
  EXPECT_EQ(send_to_printer("USB", "USB001", 9600, kJob).error(),
            "PowerShell hatası: No such file or directory");
  auto left = tmp.job_files();
  ASSERT_EQ(left.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / left[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SystemPrinter, a_hung_lp_is_killed_at_the_limit) {
  test::ScratchTmp tmp;
  test::StubPath stubs;
  stubs.add("lp", "exec sleep 30\n");
  Limits limits;
  limits.lp_ms = 1000;
  EXPECT_EQ(send_to_printer("SYSTEM", "Fis_Yazici", 9600, kJob, limits).error(),
            "Yazıcıya gönderilemedi: lp 1 saniye içinde bitmedi");
  EXPECT_TRUE(tmp.job_files().empty());
}

TEST(SystemPrinter, the_printer_list_takes_each_trimmed_line_whatever_the_exit) {
  test::StubPath stubs;
  stubs.add("lpstat",
            "printf ' A \\r\\n\\r\\nB\\n\\302\\240Etiket\\343\\200\\200'; echo 'lpstat: x' >&2; exit 1\n");
  auto names = platform::list_printers();
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"A", "B", "Etiket"}));
  stubs.add("lpstat", "exit 1\n");
  EXPECT_TRUE(platform::list_printers()->empty());
  stubs.hide_all();
  EXPECT_EQ(platform::list_printers().error(), "No such file or directory");
}

TEST(HtmlPrinting, chromium_makes_the_pdf_that_lp_prints_and_every_file_goes) {
  test::StubPath stubs;  // made first, so that its folder is not in the scratch TMPDIR
  test::ScratchTmp tmp;
  add_lp_stub(stubs);
  stubs.add("lpstat", "exit 0\n");
  ::setenv("STUB_EXIT", "0", 1);
  // The stub browser logs its argv and writes a PDF where it is asked to.
  stubs.add(
      "chromium",
      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_DIR/chromium.argv\"; done\n"
      "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) printf '%%PDF-1.4' > \"${a#--print-to-pdf=}\";; "
      "--user-data-dir=*) mkdir -p \"${a#--user-data-dir=}\";; esac; done\n"
      "for a in \"$@\"; do last=\"$a\"; done; cp \"$last\" \"$STUB_DIR/page.html\"\n");
  ASSERT_TRUE(hardware::printer_service::print_html("<p>MALİ DEĞERİ YOKTUR</p>", "Fis_Yazici").ok());
  EXPECT_EQ(test::read_file(stubs.dir() / "page.html"), "<p>MALİ DEĞERİ YOKTUR</p>");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.file"), "%PDF-1.4");
  const std::string argv = test::read_file(stubs.dir() / "chromium.argv");
  EXPECT_EQ(argv.find("--headless\n"), 0u);
  EXPECT_NE(argv.find("--print-to-pdf=" + (tmp.path() / "print_job_").string()), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) ADD_FAILURE() << e.path();

  stubs.add("chromium", "echo 'no display' >&2; exit 1\n");
  EXPECT_EQ(hardware::printer_service::print_html("x", "Fis_Yazici").error(),
            "Yazıcıya gönderilemedi: no display\n");
  EXPECT_TRUE(tmp.job_files().empty());

  // A queue the spooler does not know fails before anything is rendered, with lpstat's text;
  // lpstat is asked about the one name, attached to its option.
  stubs.add("chromium", "echo ran >> \"$STUB_DIR/chromium.ran\"; echo 'no display' >&2; exit 1\n");
  stubs.add("lpstat",
            "printf '%s\\n' \"$@\" > \"$STUB_DIR/lpstat.argv\"\n"
            "echo 'lpstat: Invalid destination name in list \"Yok\".' >&2; exit 1\n");
  EXPECT_EQ(hardware::printer_service::print_html("x", "-Yok").error(),
            "Yazıcıya gönderilemedi: lpstat: Invalid destination name in list \"Yok\".\n");
  EXPECT_EQ(test::read_file(stubs.dir() / "lpstat.argv"), "-p-Yok\n");
  EXPECT_FALSE(std::filesystem::exists(stubs.dir() / "chromium.ran"));
  EXPECT_TRUE(tmp.job_files().empty());
  // When lpstat gives no answer in time, the printing goes on and lp's answer decides.
  stubs.add("lpstat", "exec sleep 30\n");
  Limits quick;
  quick.lpstat_ms = 1000;
  EXPECT_EQ(hardware::printer_service::print_html("x", "Fis_Yazici", quick).error(),
            "Yazıcıya gönderilemedi: no display\n");
  EXPECT_TRUE(std::filesystem::exists(stubs.dir() / "chromium.ran"));

  stubs.hide_all();
  EXPECT_EQ(hardware::printer_service::print_html("x", "Fis_Yazici").error(),
            "Edge başlatılamadı (Lütfen Edge'in yüklü olduğundan emin olun): No such file or directory");
  EXPECT_EQ(tmp.job_files().size(), 1u);
}

}  // namespace
}  // namespace tarnik
