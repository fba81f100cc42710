// The host's side of panels and of the user's selection: the scripts that
// headless panels play when they open, the views of every panel as it stood
// when its script ended (and, on request, their drawings), and the items
// the user has selected ("LW Interface Info 3").
#pragma once

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/panels/panel_script.h"
#include "host/panels/panel_view.h"
#include "hostapi/services.h"

namespace umbrafold::host {

class ServiceRegistry;

class PanelHost {
public:
  PanelHost();
  PanelHost(const PanelHost &) = delete;
  PanelHost &operator=(const PanelHost &) = delete;

  // Offers "LWPanelServices", "LWXPanel", "LW Interface Info 3" and the
  // tick clock.
  void offerServices(ServiceRegistry &services);

  // The script the next panel to open plays; a panel that opens with none
  // queued is cancelled at once, as a user would close a panel they did not
  // mean to open.
  void queueScript(PanelScript script);
  std::optional<PanelScript> takeScript();
  // An action that failed while a panel was open: kept here, since it
  // cannot be thrown through the module, and thrown again by
  // rethrowScriptFailure once the module has returned. The first one counts.
  void failScript(std::exception_ptr error);
  bool scriptFailed() const { return failure_ != nullptr; }
  void rethrowScriptFailure();

  // Draws each panel to path as it stands when its script has run; a
  // second panel goes to path with "-2" before the extension, and so on.
  // Empty: no drawings.
  void drawPanelsTo(std::string path);
  // Records a panel as it stood at its close, and draws it when asked to.
  // Only the last one is kept: a long session opens panels without end.
  void panelShown(const PanelView &view);
  size_t shownCount() const { return shownCount_; }
  const PanelView &lastShown() const { return lastShown_; }
  // What actions did that a person would see nothing of (a click that
  // reaches no control but the panel's own mouse handling), in order.
  void note(std::string text) { notes_.push_back(std::move(text)); }
  const std::vector<std::string> &notes() const { return notes_; }

  // The files drawn so far, each as "FILE (one pixel per panel pixel; the
  // panel's 0,0 at X,Y)": where a position read off the drawing lies.
  const std::vector<std::string> &drawings() const { return drawings_; }

  // The selected items, in selection order.
  void select(std::vector<LWItemID> items);
  std::vector<LWItemID> selection() const;

private:
  std::deque<PanelScript> scripts_;
  std::exception_ptr failure_;
  size_t shownCount_ = 0;
  PanelView lastShown_;
  std::string drawPath_;
  std::vector<std::string> drawings_;
  std::vector<std::string> notes_;
  std::vector<LWItemID> selection_; // ends with a null ID
  LWInterfaceInfo interfaceInfo_{};
};

class Host;

// The panel host of a host, made on first use and kept until
// releasePanels (which the host's destructor calls).
PanelHost &panelsOf(Host &host);
void releasePanels(Host &host);
// The panel host of the active host; null while no host is active.
PanelHost *activePanelHost();

} // namespace umbrafold::host
