/*
 * Keeps one PanelHost for each Host and, in it, the state that passes between the code starting a
 * module and the panels the module opens. Scripts are queued before activation and taken as panels
 * open; failures and final views are stored until the caller asks for them. The selection is kept
 * as a null-terminated array that the interface info record points into.
 */
#include "host/panels/panel_host.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "host/host.h"
#include "host/panels/classic_panels.h"
#include "host/panels/form_panels.h"
#include "host/panels/panel_drawing.h"
#include "host/panels/tick_clock.h"
#include "host/services/registry.h"

namespace umbrafold::host {

// An empty selection still stores the terminator, so selItems points at a valid list from the
// start.
PanelHost::PanelHost() { select({}); }

void PanelHost::offerServices(ServiceRegistry &services) {
  services.offer(LWPANELFUNCS_GLOBAL, &classicPanelService());
  services.offer(LWXPANELFUNCS_GLOBAL, &formPanelService());
  services.offer(LWINTERFACEINFO_GLOBAL, &interfaceInfo_);
  services.offer(UMBRAFOLD_TICKCLOCK_GLOBAL, &tickClockService());
}

void PanelHost::queueScript(PanelScript script) {
  scripts_.push_back(std::move(script));
}

std::optional<PanelScript> PanelHost::takeScript() {
  if (scripts_.empty())
    return std::nullopt;
  PanelScript script = std::move(scripts_.front());
  scripts_.pop_front();
  return script;
}

void PanelHost::failScript(std::exception_ptr error) {
  if (!failure_)
    failure_ = error;
}

void PanelHost::rethrowScriptFailure() {
  // The exchange clears the failure before it is thrown, so it is not reported again for a later
  // panel.
  if (std::exception_ptr error = std::exchange(failure_, nullptr))
    std::rethrow_exception(error);
}

void PanelHost::drawPanelsTo(std::string path) {
  drawPath_ = std::move(path);
  drawings_.clear();
}

void PanelHost::panelShown(const PanelView &view) {
  ++shownCount_;
  lastShown_ = view;
  if (drawPath_.empty())
    return;
  std::string path = drawPath_;
  // The number is the count of drawings plus one: out.png is followed by out-2.png and out-3.png.
  // An entry is added only after its file is written, so a failed write uses up no number.
  if (!drawings_.empty()) {
    const std::filesystem::path p(drawPath_);
    path = (p.parent_path() /
            (p.stem().string() + "-" + std::to_string(drawings_.size() + 1) +
             p.extension().string()))
               .string();
  }
  writePanelPng(path, view);
  const PanelOrigin origin = panelOrigin(view);
  drawings_.push_back(
      path + " (one pixel per panel pixel; the panel's 0,0 at " +
      std::to_string(origin.x) + "," + std::to_string(origin.y) + ")");
}

void PanelHost::select(std::vector<LWItemID> items) {
  selection_ = std::move(items);
  selection_.push_back(LWITEM_NULL);
  // Set again on every call, since the new vector has its own storage and the old pointer is no
  // longer valid.
  interfaceInfo_.selItems = selection_.data();
}

std::vector<LWItemID> PanelHost::selection() const {
  return {selection_.begin(), selection_.end() - 1};
}

namespace {

// Each host's panel host, for as long as the host lives.
struct PanelHosts {
  std::mutex mutex;
  std::map<const Host *, std::unique_ptr<PanelHost>> byHost;
};
PanelHosts &panelHosts() {
  static PanelHosts hosts;
  return hosts;
}

} // namespace

// The lock covers the map, not the use of the returned object. The unique_ptr keeps its address
// fixed while other hosts are added, so the reference holds until releasePanels.
PanelHost &panelsOf(Host &host) {
  PanelHosts &all = panelHosts();
  std::lock_guard lock(all.mutex);
  std::unique_ptr<PanelHost> &panels = all.byHost[&host];
  if (!panels)
    panels = std::make_unique<PanelHost>();
  return *panels;
}

void releasePanels(Host &host) {
  PanelHosts &all = panelHosts();
  std::lock_guard lock(all.mutex);
  all.byHost.erase(&host);
}

PanelHost *activePanelHost() {
  Host *host = Host::active();
  return host ? &panelsOf(*host) : nullptr;
}

} // namespace umbrafold::host
