// The spooler routes against a real, private cupsd (raw queues forwarding to loopback sinks)
// and the HTML route through the real headless Chromium. Skipped where cupsd can't run at all;
// a cupsd that could run and did not start fails them.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstdio>

#include "app_settings/settings_fixture.h"
#include "device_fixtures.h"
#include "hardware/printer_service.h"
#include "sales/sales_fixture.h"

extern char** environ;

namespace tarnik::test {
namespace {

using namespace std::chrono_literals;

// A cupsd of our own: its files in a temp folder, listening on a local socket only.
class PrivateCups {
 public:
  PrivateCups() {
    const passwd* lp = ::getpwnam("lp");
    const group* lpadmin = ::getgrnam("lpadmin");
    if (::geteuid() != 0 || !lp || !lpadmin || !std::filesystem::exists("/usr/sbin/cupsd")) return;
    expected_ = true;
    root_ = std::filesystem::path("/tmp") / ("tarnik-cups-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "log");
    for (const char* d : {"spool", "cache", "state", "tmp"}) {
      std::filesystem::create_directories(root_ / d);
      (void)!::chown((root_ / d).c_str(), 0, lp->pw_gid);
      std::filesystem::permissions(root_ / d, std::filesystem::perms(0770));
    }
    const std::string r = root_.string();
    std::ofstream(root_ / "cups-files.conf")
        << "ServerRoot " << r << "\nRequestRoot " << r << "/spool\nCacheDir " << r << "/cache\nStateDir " << r
        << "/state\nTempDir " << r << "/tmp\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
        << "AccessLog " << r << "/log/access_log\nErrorLog " << r << "/log/error_log\nPageLog " << r
        << "/log/page_log\nUser lp\nGroup lp\nSystemGroup lpadmin root\n";
    std::ofstream(root_ / "cupsd.conf")
        << "Listen " << r << "/cups.sock\nLogLevel warn\nBrowsing Off\n"
        << "DefaultAuthType None\nWebInterface No\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
        << "  </Limit>\n</Policy>\n";
    const std::string conf = r + "/cupsd.conf", files = r + "/cups-files.conf";
    std::vector<std::string> argv{"/usr/sbin/cupsd", "-f", "-c", conf, "-s", files};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    ::setenv("CUPS_SERVER", (r + "/cups.sock").c_str(), 1);
    // Ready once it takes connections on its own socket (its file comes before it listens);
    // a cupsd that ended first has said why in its log.
    eventually([&] { return (ok_ = accepts(root_ / "cups.sock")) || ended(); });
  }
  ~PrivateCups() {
    ::unsetenv("CUPS_SERVER");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  // Whether this machine can run a private cupsd (root, the lp user and group, the program);
  // where it can, one that did not start is a failure.
  bool expected() const { return expected_; }
  bool ok() const { return ok_; }
  std::string log() const { return read_file(root_ / "log" / "error_log"); }
  // A raw queue forwarding to a loopback port.
  bool queue(const std::string& name, int port) {
    auto r = run_process(
        {"lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"}, {},
        30);
    return r.exit_code == 0;
  }
  // The queue stays but takes no more jobs.
  bool refuse_jobs(const std::string& name) {
    return run_process({"cupsreject", name}, {}, 30).exit_code == 0;
  }

 private:
  static bool accepts(const std::filesystem::path& socket_file) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_file.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }
  bool ended() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  bool expected_ = false;
  bool ok_ = false;
};

// Waits for one job at a loopback port and answers its bytes.
std::string receive_job(Listener& l, int wait_ms) {
  const int c = l.accept(wait_ms);
  if (c < 0) return "<no job>";
  std::string bytes = read_all(c, 20000);
  ::close(c);
  return bytes;
}

class Spooler : public SalesStore {
 protected:
  void SetUp() override {
    SalesStore::SetUp();
    if (!cups.expected())
      GTEST_SKIP() << "a private cupsd needs root, the lp user and group, and /usr/sbin/cupsd";
    ASSERT_TRUE(cups.ok()) << "the private cupsd did not start: " << cups.log();
  }
  PrivateCups cups;
};

TEST_F(Spooler, the_installed_printers_are_listed_and_a_slip_prints_as_text) {
  Listener fis("127.0.0.1", 0), etiket("127.0.0.1", 0);
  ASSERT_TRUE(cups.queue("Fis_Yazici", fis.port()));
  ASSERT_TRUE(cups.queue("Etiket", etiket.port()));
  EXPECT_EQ(run("fetch_system_printers").json, R"(["Etiket","Fis_Yazici"])");

  product("p1", "", "Çay 500 g", 1, 12.5);
  exec("PRAGMA foreign_keys=OFF");
  exec(
      "INSERT INTO sales (id, branch_id, user_id, total_amount, payment_method, created_at) "
      "VALUES ('S1', 'main', 'u1', 12.5, 'CASH', '2025-01-15T10:20:30+00:00')");
  exec(
      "INSERT INTO sale_items (id, sale_id, product_id, quantity, unit_price, tax_amount, total_price) "
      "VALUES ('i1', 'S1', 'p1', 1, 12.5, 0, 12.5)");
  Answer saved =
      run("save_app_settings", {{"settings", minimal_json_with({{"receipt_printer_mode", "SYSTEM"},
                                                                {"receipt_printer_port", "Fis_Yazici"}})}});
  ASSERT_TRUE(saved.ok) << saved.json;
  ScratchTmp tmp;
  Answer a = run("print_receipt", {{"saleId", "S1"}});
  ASSERT_TRUE(a.ok) << a.json;
  const std::string text = receive_job(fis, 20000);
  // The commands are gone with their parameters, the text is UTF-8.
  EXPECT_EQ(text.find("TARNIK\n\nBILGI FISI\n"), 0u) << text;
  EXPECT_NE(text.find("Çay 500 g\n  1.00     x   12.50 =    12.50\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.find("Teşekkür Ederiz")), "Teşekkür Ederiz\nMALİ DEĞERİ YOKTUR\n\n\n\n\n\n");
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_TRUE(tmp.entries().empty());

  // A queue the spooler lacks fails before the page is rendered: no job file is ever made.
  EXPECT_EQ(run("print_html_content", {{"html", "x"}, {"printerName", "Yok_Boyle"}}).error(),
            "Yazıcıya gönderilemedi: lpstat: Invalid destination name in list \"Yok_Boyle\".\n");
  EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(Spooler, html_prints_as_a_pdf_made_by_the_real_browser) {
  if (!std::filesystem::exists("/usr/bin/chromium") || !std::filesystem::exists("/usr/bin/pdftotext")) {
    GTEST_SKIP() << "chromium or pdftotext missing";
  }
  Listener fis("127.0.0.1", 0);
  ASSERT_TRUE(cups.queue("Fis_Yazici", fis.port()));
  ScratchTmp tmp;
  const std::string html =
      "<!doctype html><meta charset='utf-8'><body><h1>TARNIK</h1><p>Çay 500 g</p><p>Şeker</p>"
      "<p>MALİ DEĞERİ YOKTUR</p></body>";
  Answer a = run("print_html_content", {{"html", html}, {"printerName", "Fis_Yazici"}});
  ASSERT_TRUE(a.ok) << a.json;
  const std::string pdf = receive_job(fis, 60000);
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  const auto file = tmp.path() / "got.pdf";
  std::ofstream(file, std::ios::binary) << pdf;
  auto text = run_process({"pdftotext", file.string(), "-"}, {}, 30);
  EXPECT_NE(text.out.find("MALİ DEĞERİ YOKTUR"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Çay 500 g"), std::string::npos);
  EXPECT_NE(text.out.find("Şeker"), std::string::npos);
  std::filesystem::remove(file);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(Spooler, a_queue_that_refuses_jobs_fails_the_print_and_leaves_no_file) {
  Listener fis("127.0.0.1", 0);
  ASSERT_TRUE(cups.queue("Kapali", fis.port()));
  ASSERT_TRUE(cups.refuse_jobs("Kapali"));
  ScratchTmp tmp;
  const std::string refused = "Yazıcıya gönderilemedi: lp: Destination \"Kapali\" is not accepting jobs.\n";
  EXPECT_EQ(hardware::printer_service::send_to_printer("SYSTEM", "Kapali", 9600, "Fis\n").error(), refused);
  EXPECT_TRUE(tmp.entries().empty());
  if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium missing";
  EXPECT_EQ(run("print_html_content", {{"html", "<p>Fiş</p>"}, {"printerName", "Kapali"}}).error(), refused);
  EXPECT_TRUE(tmp.entries().empty());
}

}  // namespace
}  // namespace tarnik::test
