// Printer routes against real peers: loopback sinks, pseudo-terminals and stub spooler
// programs first on PATH; plus the child-process runner they rest on.
#include "platform/printers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "device_fixtures.h"
#include "hardware/printer_service.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "support/loopback.h"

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

// The default port is fixed, so its printer listens on a loopback address of this test's own.
TEST(TcpPrinter, the_job_arrives_whole_at_the_default_port_and_at_a_given_one) {
  {
    const std::string own = test::own_loopback();
    test::SinkPrinter sink(own, 9100);
    ASSERT_TRUE(sink.ok()) << own;
    ASSERT_TRUE(send_to_printer("ETHERNET", own, 9600, kJob).ok());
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
  EXPECT_EQ(
      send_to_printer("ETHERNET", "127.0.0.1:" + std::to_string(test::closed_port()), 9600, kJob).error(),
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

// A stub `lp` that logs its argv (one per line), copies its file, notes the modes of the file
// and of its folder, and answers as told.
void add_lp_stub(test::StubPath& stubs, const std::string& end = "") {
  stubs.add("lp",
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_DIR/lp.argv\"; done\n"
            "for a in \"$@\"; do last=\"$a\"; done\n"
            "/usr/bin/cp \"$last\" \"$STUB_DIR/lp.file\"\n"
            "/usr/bin/stat -c '%a' \"$last\" \"${last%/*}\" >> \"$STUB_DIR/lp.modes\"\n"
            "printf '%s' \"$STUB_STDERR\" >&2\n" +
                end + "exit ${STUB_EXIT:-0}\n");
  ::setenv("STUB_DIR", stubs.dir().c_str(), 1);
}

TEST(SystemPrinter, the_text_goes_to_lp_by_argv_from_a_private_folder_that_then_goes) {
  test::StubPath stubs;  // made first, so that its folder is not in the scratch TMPDIR
  test::ScratchTmp tmp;
  add_lp_stub(stubs);
  ::setenv("STUB_EXIT", "0", 1);
  // The raw route's port text is passed as it is, "#" included.
  const std::string name = "Fis'Yazıcı’#2; rm -rf x";
  ASSERT_TRUE(send_to_printer("SYSTEM", name, 9600, kJob).ok());
  const std::string argv = test::read_file(stubs.dir() / "lp.argv");
  const auto lines_end = argv.find("--\n");
  ASSERT_NE(lines_end, std::string::npos);
  EXPECT_EQ(argv.substr(0, lines_end), "-d\n" + name + "\n");
  const std::filesystem::path file = argv.substr(lines_end + 3, argv.size() - lines_end - 4);
  EXPECT_EQ(file.parent_path().parent_path(), tmp.path());
  EXPECT_EQ(file.parent_path().filename().string().rfind("tarnik-print-", 0), 0u) << file;
  const std::string job = file.filename().string();
  EXPECT_EQ(job.rfind("print_job_", 0), 0u) << job;
  EXPECT_EQ(job.size(), 10 + 36 + 4u);
  EXPECT_EQ(job.substr(job.size() - 4), ".bin");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.file"), "Fiş\n");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.modes"), "600\n700\n");  // the file, its folder
  EXPECT_TRUE(tmp.entries().empty());
}

// An lp that could not be started left the job file in the temporary folder.
TEST(SystemPrinter, a_failing_or_missing_lp_gives_its_error_and_leaves_no_file) {
  test::StubPath stubs;
  test::ScratchTmp tmp;
  add_lp_stub(stubs);
  ::setenv("STUB_EXIT", "1", 1);
  ::setenv("STUB_STDERR", "lp: The printer or class does not exist.", 1);
  EXPECT_EQ(send_to_printer("USB", "USB001", 9600, kJob).error(),
            "Yazıcıya gönderilemedi: lp: The printer or class does not exist.");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.modes"), "600\n700\n");
  EXPECT_TRUE(tmp.entries().empty());
  ::unsetenv("STUB_STDERR");
  ::setenv("STUB_EXIT", "0", 1);

  stubs.hide_all();
  EXPECT_EQ(send_to_printer("USB", "USB001", 9600, kJob).error(),
            "PowerShell hatası: No such file or directory");
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(SystemPrinter, a_hung_lp_is_killed_at_the_limit) {
  test::StubPath stubs;
  test::ScratchTmp tmp;
  stubs.add("lp", "exec sleep 30\n");
  Limits limits;
  limits.lp_ms = 1000;
  EXPECT_EQ(send_to_printer("SYSTEM", "Fis_Yazici", 9600, kJob, limits).error(),
            "Yazıcıya gönderilemedi: lp 1 saniye içinde bitmedi");
  EXPECT_TRUE(tmp.entries().empty());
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

// A stub browser that notes the modes of the page, of the PDF it is to write and of their
// folder, makes the profile folder it is given, and then does `end` (by default it writes the
// PDF and copies the page).
void add_browser_stub(test::StubPath& stubs, const std::string& end = "") {
  stubs.add(
      "chromium",
      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_DIR/chromium.argv\"; done\n"
      "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) pdf=\"${a#--print-to-pdf=}\";; "
      "--user-data-dir=*) /usr/bin/mkdir -p \"${a#--user-data-dir=}\";; esac; last=\"$a\"; done\n"
      "/usr/bin/stat -c '%a' \"$last\" \"$pdf\" \"${last%/*}\" >> \"$STUB_DIR/chromium.modes\"\n" +
          (end.empty() ? "/usr/bin/cp \"$last\" \"$STUB_DIR/page.html\"; printf '%%PDF-1.4' > \"$pdf\"\n"
                       : end));
  ::setenv("STUB_DIR", stubs.dir().c_str(), 1);
}

TEST(HtmlPrinting, chromium_makes_the_pdf_that_lp_prints_and_every_file_goes) {
  test::StubPath stubs;
  test::ScratchTmp tmp;
  add_lp_stub(stubs);
  stubs.add("lpstat", "exit 0\n");
  ::setenv("STUB_EXIT", "0", 1);
  add_browser_stub(stubs);
  ASSERT_TRUE(hardware::printer_service::print_html("<p>MALİ DEĞERİ YOKTUR</p>", "Fis_Yazici").ok());
  EXPECT_EQ(test::read_file(stubs.dir() / "page.html"), "<p>MALİ DEĞERİ YOKTUR</p>");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.file"), "%PDF-1.4");
  // The page, the PDF and their folder are the user's alone.
  EXPECT_EQ(test::read_file(stubs.dir() / "chromium.modes"), "600\n600\n700\n");
  EXPECT_EQ(test::read_file(stubs.dir() / "lp.modes"), "600\n700\n");
  const std::string argv = test::read_file(stubs.dir() / "chromium.argv");
  EXPECT_EQ(argv.find("--headless\n"), 0u);
  EXPECT_NE(argv.find("--print-to-pdf=" + (tmp.path() / "tarnik-print-").string()), std::string::npos);
  EXPECT_NE(argv.find(".pdf\n"), std::string::npos);
  EXPECT_NE(argv.find("--user-data-dir=" + (tmp.path() / "tarnik-print-").string()), std::string::npos);
  EXPECT_TRUE(tmp.entries().empty());

  // A queue the spooler does not know fails before anything is rendered, with lpstat's text;
  // lpstat is asked about the one name, attached to its option.
  add_browser_stub(stubs, "echo ran >> \"$STUB_DIR/chromium.ran\"; echo 'no display' >&2; exit 1\n");
  stubs.add("lpstat",
            "printf '%s\\n' \"$@\" > \"$STUB_DIR/lpstat.argv\"\n"
            "echo 'lpstat: Invalid destination name in list \"Yok\".' >&2; exit 1\n");
  EXPECT_EQ(hardware::printer_service::print_html("x", "-Yok").error(),
            "Yazıcıya gönderilemedi: lpstat: Invalid destination name in list \"Yok\".\n");
  EXPECT_EQ(test::read_file(stubs.dir() / "lpstat.argv"), "-p-Yok\n");
  EXPECT_FALSE(std::filesystem::exists(stubs.dir() / "chromium.ran"));
  EXPECT_TRUE(tmp.entries().empty());
  // When lpstat gives no answer in time, the printing goes on and lp's answer decides.
  stubs.add("lpstat", "exec sleep 30\n");
  Limits quick;
  quick.lpstat_ms = 1000;
  EXPECT_EQ(hardware::printer_service::print_html("x", "Fis_Yazici", quick).error(),
            "Yazıcıya gönderilemedi: no display\n");
  EXPECT_TRUE(std::filesystem::exists(stubs.dir() / "chromium.ran"));
  EXPECT_TRUE(tmp.entries().empty());
}

// A failed print left its PDF in the temporary folder at 0644, readable by every user, and a
// browser that could not be started left the page and the profile folder too. Only the child
// that hangs has a short limit: the others must end on their own, however loaded the machine.
TEST(HtmlPrinting, the_files_of_a_print_are_the_users_alone_and_go_whatever_fails) {
  test::StubPath stubs;
  test::ScratchTmp tmp;
  stubs.add("lpstat", "exit 0\n");
  ::setenv("STUB_EXIT", "0", 1);
  Limits browser_hangs, lp_hangs, none_hangs;
  browser_hangs.browser_ms = 1000;
  lp_hangs.lp_ms = 1000;
  const std::string hang = "exec /usr/bin/sleep 30\n";
  struct Case {
    const char* name;
    std::optional<std::string> browser;  // what the browser does; none: it is missing
    std::optional<std::string> lp;       // what lp does; none: it is missing
    const Limits& limits;
    std::string error;
  } cases[] = {
      {"the browser cannot be started", std::nullopt, "", none_hangs,
       "Edge başlatılamadı (Lütfen Edge'in yüklü olduğundan emin olun): No such file or directory"},
      {"the browser fails", "echo 'no display' >&2; exit 1\n", "", none_hangs,
       "Yazıcıya gönderilemedi: no display\n"},
      {"the browser hangs", hang, "", browser_hangs,
       "Yazıcıya gönderilemedi: chromium 1 saniye içinde bitmedi"},
      {"lp cannot be started", "", std::nullopt, none_hangs, "PowerShell hatası: No such file or directory"},
      {"lp fails", "", "echo 'lp: Destination \"Fis_Yazici\" is not accepting jobs.' >&2; exit 1\n",
       none_hangs, "Yazıcıya gönderilemedi: lp: Destination \"Fis_Yazici\" is not accepting jobs.\n"},
      {"lp hangs", "", hang, lp_hangs, "Yazıcıya gönderilemedi: lp 1 saniye içinde bitmedi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"chromium", "lp", "chromium.modes", "lp.modes"})
      std::filesystem::remove(stubs.dir() / f);
    if (c.browser) add_browser_stub(stubs, *c.browser);
    if (c.lp) add_lp_stub(stubs, *c.lp);
    stubs.stubs_only();
    EXPECT_EQ(hardware::printer_service::print_html("<p>Fiş</p>", "Fis_Yazici", c.limits).error(), c.error);
    // Every child that ran saw its files at 0600 in a folder of 0700.
    if (c.browser) {
      EXPECT_EQ(test::read_file(stubs.dir() / "chromium.modes"), "600\n600\n700\n");
    }
    if (c.browser && c.browser->empty() && c.lp) {
      EXPECT_EQ(test::read_file(stubs.dir() / "lp.modes"), "600\n700\n");
    }
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
  }
}

TEST(HtmlPrinting, a_temporary_folder_that_takes_no_job_folder_gives_the_system_text) {
  test::StubPath stubs;
  test::ScratchTmp tmp;
  stubs.add("lpstat", "exit 0\n");
  const std::string saved = std::getenv("TMPDIR");
  ::setenv("TMPDIR", (tmp.path() / "gone").c_str(), 1);
  EXPECT_EQ(send_to_printer("SYSTEM", "Fis_Yazici", 9600, kJob).error(),
            "Geçici dosya oluşturulamadı: No such file or directory");
  EXPECT_EQ(hardware::printer_service::print_html("x", "Fis_Yazici").error(),
            "Geçici HTML dosyası oluşturulamadı: No such file or directory");
  ::setenv("TMPDIR", saved.c_str(), 1);
}

// A printer name of 5 MB went through the rendering and failed after seconds with "Argument
// list too long".
TEST(HtmlPrinting, a_name_no_printer_can_have_is_refused_before_any_file_or_child) {
  test::StubPath stubs;
  test::ScratchTmp tmp;
  ::setenv("STUB_DIR", stubs.dir().c_str(), 1);
  // Each program the print could start says that it ran; lpstat knows no queue.
  for (const char* p : {"lpstat", "chromium", "lp"}) {
    stubs.add(p, std::string("echo ") + p + " >> \"$STUB_DIR/ran\"; echo 'yok' >&2; exit 1\n");
  }
  struct Case {
    const char* name;
    std::string printer;
  } refused[] = {
      {"128 bytes", std::string(128, 'a')},
      {"5 MB", std::string(5 << 20, 'a')},
      {"a line feed", "Fis\nYazici"},
      {"a tab", "Fis\tYazici"},
      {"an escape", "\x1b[2JFis"},
      {"a NUL", std::string("Fis\0x", 5)},
      {"DEL", "Fis\x7f"},
      {"a C1 control", "Fis\xC2\x85"},
      {"a number sign", "Fis#1"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(hardware::printer_service::print_html("<p>x</p>", c.printer).error(),
              "Yazıcıya gönderilemedi: geçersiz yazıcı adı")
        << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(stubs.dir() / "ran"));
  EXPECT_TRUE(tmp.entries().empty());

  // Names a queue can have, and the empty one, go on to the spooler.
  for (const std::string& name :
       {std::string(127, 'a'), std::string("Fis/kopya"), std::string("Fiş Yazıcı ñ"), std::string()}) {
    std::filesystem::remove(stubs.dir() / "ran");
    EXPECT_EQ(hardware::printer_service::print_html("<p>x</p>", name).error(),
              "Yazıcıya gönderilemedi: yok\n")
        << name;
    EXPECT_EQ(test::read_file(stubs.dir() / "ran"), "lpstat\n") << name;
  }
}

}  // namespace
}  // namespace tarnik
