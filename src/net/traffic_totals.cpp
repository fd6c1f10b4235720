#include "net/traffic_totals.h"

#include "net/traffic_counters.h"
#include "platform/text_format.h"
#include "store/vo_registry.h"

namespace zuvek {

void LoadCounters() {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  TrafficCounters& traffic = Traffic();
  traffic.sentTotal = reg.ReadDword(u"send", 0);
  traffic.receivedTotal = reg.ReadDword(u"recv", 0);
  traffic.sentSession = 0;
  traffic.receivedSession = 0;
}

void SaveCounters() {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  reg.WriteDword(u"send", Traffic().sentTotal.load());
  reg.WriteDword(u"recv", Traffic().receivedTotal.load());
}

std::u16string FormatKilobytes(uint32_t count) { return FormatText(u"%i KB", count / 1024); }

}  // namespace zuvek
