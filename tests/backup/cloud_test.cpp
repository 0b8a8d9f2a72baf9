// The cloud-drive upload and its one token renewal, against a loopback fake of the drive and
// the token endpoint.
#include <gtest/gtest.h>

#include <regex>

#include "backup/fakes.h"

namespace tarnik::test {
namespace {

// Answers uploads by the bearer token and the token endpoint with a scripted answer.
struct Drive {
  // The defaults play out one successful renewal: an upload with any other token gets 401, the
  // token endpoint hands out "fresh", and an upload carrying that is accepted. Tests change these
  // members before the first request, and the handler reads them anew for each one.
  std::string good_token = "fresh";
  int token_status = 200;
  std::string token_body = R"({"access_token":"fresh","expires_in":3599})";
  int upload_fail_status = 401;
  std::string upload_fail_body = R"({"error":{"code":401,"message":"Invalid Credentials"}})";
  // Declared last on purpose: the handler captures this and uses the members above, so they must
  // be built before the server starts and outlive it.
  FakeHttp http{[this](const Seen& s, httplib::Response& res) {
    // The path is tested first, so the token endpoint answers whatever the Authorization header
    // says. Any other path is treated as an upload.
    if (s.path.rfind("/token", 0) == 0) {
      res.status = token_status;
      res.set_content(token_body, "application/json");
    } else if (s.header("Authorization") == "Bearer " + good_token) {
      res.status = 200;
      res.set_content(R"({"id":"f1"})", "application/json");
    } else {
      res.status = upload_fail_status;
      res.set_content(upload_fail_body, "application/json");
    }
  }};
};

// nullopt means the job has no such token, which for the refresh token sends the renewal to the
// one in the settings.
BackupConfig cloud_job(std::optional<std::string> token, std::optional<std::string> refresh) {
  BackupConfig j = job_with("g", "GDRIVE");
  j.cloud_token = std::move(token);
  j.cloud_refresh_token = std::move(refresh);
  return j;
}

TEST(BackupCloud, the_upload_is_one_multipart_request_with_metadata_then_the_file) {
  Store store;
  RawHttpOnce drive;
  BackupConfig job = cloud_job("tok", std::nullopt);
  auto r =
      backup::perform_backup(store.dir(), job, AppSettings::built_in_default(), services_at(drive.origin()));
  ASSERT_TRUE(r) << r.error();
  // The test needs the request as it came over the wire, since a parsing server would hide the
  // exact framing of the multipart body.
  const std::string req = drive.request();
  const auto head_end = req.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  // The + 2 keeps one line break at the end of the head, so the last header also ends in \r\n as
  // the patterns below expect. The body starts after all four characters of the blank line.
  const std::string head = req.substr(0, head_end + 2);
  const std::string body = req.substr(head_end + 4);
  EXPECT_EQ(head.rfind("POST /upload/drive/v3/files?uploadType=multipart HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nAuthorization: Bearer tok\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
  std::smatch m;
  // The boundary is four groups of 16 hex digits joined by dashes, 4 * 16 + 3 = 67 characters. The
  // match refers into head, which therefore has to stay alive while m is used.
  ASSERT_TRUE(std::regex_search(
      head, m,
      std::regex("\r\nContent-Type: multipart/form-data; boundary=([0-9a-f]{16}(-[0-9a-f]{16}){3})\r\n")))
      << head;
  const std::string b = m[1];
  // On success the result is the path of the local copy. Its name must appear in the metadata part
  // and its bytes must be the file part.
  const std::filesystem::path copy = *r;
  const std::string expected = "--" + b +
                               "\r\nContent-Disposition: form-data; name=\"metadata\"\r\nContent-Type: "
                               "application/json\r\n\r\n{\"name\":\"" +
                               copy.filename().string() + "\",\"parents\":[]}\r\n--" + b +
                               "\r\nContent-Disposition: form-data; name=\"file\"\r\nContent-Type: "
                               "application/x-sqlite3\r\n\r\n" +
                               read_file(copy) + "\r\n--" + b + "--\r\n";
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes instead of dumping a binary
  // database.
  EXPECT_TRUE(body == expected) << "body of " << body.size() << " bytes, expected " << expected.size();
}

TEST(BackupCloud, an_expired_token_is_renewed_once_and_the_second_upload_uses_the_new_one) {
  Store store;
  Drive drive;
  // An empty token still counts as present and goes out as "Bearer ".
  BackupConfig job = cloud_job("", "refresh/1 +x");
  testing::internal::CaptureStdout();
  auto r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(),
                                  services_at(drive.http.origin()));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(out, "[Backup] GDrive token süresi dolmuş, yenileniyor...\n");
  // The job is updated in place, which is how the caller gets the renewed token and can keep it
  // for the next run.
  EXPECT_EQ(job.cloud_token, "fresh");
  auto uploads = drive.http.seen_at("/upload");
  ASSERT_EQ(uploads.size(), 2u);
  // "Bearer " on the wire; the server drops the trailing blank of a header value.
  EXPECT_EQ(uploads[0].header("Authorization"), "Bearer");
  EXPECT_EQ(uploads[1].header("Authorization"), "Bearer fresh");
  auto tokens = drive.http.seen_at("/token");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // Shows the form encoding at work: in "refresh/1 +x" the slash becomes %2F, the blank becomes +
  // and the plus becomes %2B. Sent raw, the plus would be decoded as a blank.
  EXPECT_EQ(tokens[0].body,
            "client_id=client-id.apps.example&client_secret=client-secret_35&refresh_token=refresh%2F1+%2Bx"
            "&grant_type=refresh_token");
}

TEST(BackupCloud, the_settings_refresh_token_is_the_fallback_and_a_second_401_ends_the_run) {
  Store store;
  Drive drive;
  // No token the endpoint hands out can match this, so the upload with the renewed one gets 401
  // too. Exactly two uploads and one token request show that the renewal is not repeated.
  drive.good_token = "never";
  AppSettings settings = AppSettings::built_in_default();
  settings.gdrive_refresh_token = "from-settings";
  BackupConfig job = cloud_job("old", std::nullopt);
  testing::internal::CaptureStdout();
  auto r = backup::perform_backup(store.dir(), job, settings, services_at(drive.http.origin()));
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "GDrive Yükleme Başarısız: 401 Unauthorized - {\"error\":{\"code\":401,\"message\":\"Invalid "
            "Credentials\"}}");
  EXPECT_EQ(drive.http.seen_at("/upload").size(), 2u);
  ASSERT_EQ(drive.http.seen_at("/token").size(), 1u);
  // The trailing & makes the pattern match the whole value and not just its beginning.
  EXPECT_NE(drive.http.seen_at("/token")[0].body.find("refresh_token=from-settings&"), std::string::npos);
  // The renewed token is handed back even though the second upload failed.
  EXPECT_EQ(job.cloud_token, "fresh");
  // The local copy is kept although its upload failed.
  EXPECT_EQ(copies_in(store.dir()).size(), 1u);
}

TEST(BackupCloud, failures_answer_their_exact_texts) {
  Store store;
  const char* renewal_failed_tail = ". Lütfen Ayarlar kısmından hesabınızı tekrar bağlayın.";
  // token_requests tells a failed renewal from one that was never tried. The last case answers
  // 500, yet the word Unauthorized in its body leads to the renewal path as a 401 does, and it
  // stops there without a request because neither the job nor the settings hold a refresh token. A
  // numeric access_token counts as none.
  struct Case {
    const char* name;
    int upload_status;
    std::string upload_body;
    int token_status;
    std::string token_body;
    std::optional<std::string> refresh;
    std::string expect;
    std::size_t token_requests;
  } cases[] = {
      {"403 without Unauthorized", 403, "quota", 200, "", "r",
       "GDrive Yükleme Başarısız: 403 Forbidden - quota", 0},
      {"unknown status", 599, "", 200, "", "r", "GDrive Yükleme Başarısız: 599 <unknown status code> - ", 0},
      {"invalid grant", 401, "no", 400, R"({"error":"invalid_grant"})", "r",
       std::string("Google Drive oturumu yenilenemedi: Yeni access token alınamadı.") + renewal_failed_tail,
       1},
      {"token not json", 401, "no", 200, "<html>", "r",
       std::string("Google Drive oturumu yenilenemedi: Yanıt JSON olarak çözümlenemedi") +
           renewal_failed_tail,
       1},
      {"numeric token", 401, "no", 200, R"({"access_token":5})", "r",
       std::string("Google Drive oturumu yenilenemedi: Yeni access token alınamadı.") + renewal_failed_tail,
       1},
      {"no refresh token", 500, "Unauthorized here", 200, "", std::nullopt,
       "Google Drive yenileme anahtarı (Refresh Token) bulunamadı. Lütfen Ayarlar > Yedekleme kısmından "
       "'Hesabı "
       "Bağla' butonuna basarak tekrar giriş yapın.",
       0},
  };
  for (const auto& c : cases) {
    // A new server for each case starts the request counts at zero.
    Drive drive;
    drive.upload_fail_status = c.upload_status;
    drive.upload_fail_body = c.upload_body;
    drive.token_status = c.token_status;
    drive.token_body = c.token_body;
    BackupConfig job = cloud_job("old", c.refresh);
    testing::internal::CaptureStdout();
    auto r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(),
                                    services_at(drive.http.origin()));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.expect) << c.name;
    EXPECT_EQ(drive.http.seen_at("/token").size(), c.token_requests) << c.name;
    // Without a successful renewal the job keeps the token it came with.
    EXPECT_EQ(job.cloud_token, "old") << c.name;
  }

  // No server at all: the client's text behind the drive prefix, and no renewal.
  BackupConfig job = cloud_job("old", "r");
  auto r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(),
                                  services_at("http://127.0.0.1:" + std::to_string(closed_port())));
  ASSERT_FALSE(r);
  // Only the prefix is compared, because the rest is the HTTP client's own wording for a failed
  // connection.
  EXPECT_EQ(r.error().rfind("GDrive Hatası: ", 0), 0u) << r.error();

  // A token with a line break never reaches the wire as a header.
  Drive drive;
  job = cloud_job("x\r\nX-Evil: 1", "r");
  r = backup::perform_backup(store.dir(), job, AppSettings::built_in_default(),
                             services_at(drive.http.origin()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("GDrive Hatası: ", 0), 0u) << r.error();
  // Sent as it is, this token would add an X-Evil header to the request. Nothing arrives at all,
  // not even a token request, so this failure does not start a renewal although a refresh token is
  // at hand.
  EXPECT_TRUE(drive.http.seen().empty());
}

TEST(BackupCloud, status_texts_use_the_standard_reason_phrase) {
  EXPECT_EQ(http::status_text(401), "401 Unauthorized");
  EXPECT_EQ(http::status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http::status_text(204), "204 No Content");
  // A code without a standard phrase still yields its number, followed by a fixed placeholder.
  EXPECT_EQ(http::status_text(299), "299 <unknown status code>");
  // Besides letters and digits, only * - . and _ pass unchanged. A blank becomes +, and the tilde
  // is escaped too, unlike in ordinary URL encoding.
  EXPECT_EQ(http::form_encode("a b*-._~/:%"), "a+b*-._%7E%2F%3A%25");
  // Only a percent sign with two hex digits is decoded: %2F becomes a slash, while %zz and the
  // cut-off %4 at the end stay as they are instead of failing.
  EXPECT_EQ(http::percent_decode("4%2F0Ab%zz%4"), "4/0Ab%zz%4");
}

}  // namespace
}  // namespace tarnik::test
