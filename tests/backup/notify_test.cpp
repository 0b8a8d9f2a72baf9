// Desktop notifications over a private session bus with a small fake notification server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "backup/fakes.h"
#include "platform/platform.h"

namespace tarnik::test {
namespace {

const char* kFakeServer = R"(
import sys, json, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
caps = sys.argv[2].split(',')
class N(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Notifications', in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app, rid, icon, summary, body, actions, hints, timeout):
        with open(sys.argv[1], 'a') as f:
            f.write(json.dumps({'app': str(app), 'summary': str(summary), 'body': str(body)}) + '\n')
        return 1
    @dbus.service.method('org.freedesktop.Notifications', out_signature='as')
    def GetCapabilities(self):
        return caps
    @dbus.service.method('org.freedesktop.Notifications', out_signature='ssss')
    def GetServerInformation(self):
        return ('fake', 'tarnik', '1', '1.2')
    @dbus.service.method('org.freedesktop.Notifications', in_signature='u')
    def CloseNotification(self, i):
        pass
bus = dbus.SessionBus()
name = dbus.service.BusName('org.freedesktop.Notifications', bus)
N(bus, '/org/freedesktop/Notifications')
print('ready', flush=True)
GLib.MainLoop().run()
)";

TEST(Notifications, a_reminder_reaches_the_session_bus_with_its_title_and_body) {
  TempDir t;
  // A private session bus for this test alone.
  const auto addr_file = t.path() / "bus";
  const std::string bus_cmd =
      "dbus-daemon --session --fork --print-address=1 --print-pid=1 > " + addr_file.string();
  ASSERT_EQ(std::system(bus_cmd.c_str()), 0);
  std::ifstream in(addr_file);
  std::string address, pid;
  std::getline(in, address);
  std::getline(in, pid);
  ASSERT_FALSE(address.empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // The bus goes with the test, however the test ends.
  struct BusEnd {
    const std::string& pid;
    ~BusEnd() {
      std::system(("kill " + pid).c_str());
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  } bus_end{pid};

  const auto log = t.path() / "notes.jsonl";
  // The server says it is ready once it holds its name on the bus.
  Child server({"/usr/bin/python3", "-c", kFakeServer, log.string(), "body,body-markup"},
               environment_with({"DBUS_SESSION_BUS_ADDRESS=" + address}));
  ASSERT_TRUE(eventually([&] {
    return server.said("ready\n") || server.ended_within(std::chrono::milliseconds(0)).has_value();
  }));
  ASSERT_TRUE(server.said("ready\n")) << server.output();

  EXPECT_TRUE(platform::notify("Tarnik Hatırlatıcı", "Ali & Veli <servis>"));
  // The server reads markup, so the body is escaped to show as typed.
  EXPECT_EQ(read_file(log),
            "{\"app\": \"Tarnik\", \"summary\": \"Tarnik Hat\\u0131rlat\\u0131c\\u0131\", \"body\": \"Ali "
            "&amp; Veli "
            "&lt;servis&gt;\"}\n");
}

}  // namespace
}  // namespace tarnik::test
