/*
 * Shows the scene in a window and carries out what a person or a script asks of it. Menus,
 * shortcuts, the panel pane and the script all build EditActions for perform(), which holds the
 * render while it works on the document and then brings the open panel, scene tree and unsaved
 * mark up to date. run() is the loop: it takes events, decides whether a frame is due, fetches the
 * newest picture, draws the panes and plays the script a step at a time. A person's failure
 * becomes message_, a script's leaves run() as an exception.
 */
#include "host/editor/editor_window.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/editor/gui_window.h"
#include "host/editor/open_panel.h"
#include "host/editor/panel_pane.h"
#include "host/editor/progressive_render.h"
#include "host/editor/scene_tree.h"
#include "host/panels/panel_host.h"

namespace umbrafold::host::editor {

namespace {

constexpr float kScenePaneWidth = 240;
constexpr float kPanelPaneWidth = 400;
// The three panes stay where the window puts them, and draw no background:
// the window is cleared to their colour (GuiWindow::endFrame), far faster
// in software than their background's triangles.
constexpr ImGuiWindowFlags kPaneFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground;
// The window is drawn (in software) at most this often: at once after the
// user's input, and while only the render moves, seldom enough to leave
// the cores to it.
constexpr Uint32 kInputFrameMilliseconds = 16;
// Also the longest a script's wait goes without a frame being drawn.
constexpr Uint32 kQuietFrameMilliseconds = 500;

// The last return is reached only by a value that is none of the enumerators.
const char *stageText(RenderStage stage) {
  switch (stage) {
  case RenderStage::Waiting:
    return "waiting";
  case RenderStage::Quick:
    return "quick look";
  case RenderStage::Full:
    return "rendering";
  case RenderStage::Done:
    return "done";
  case RenderStage::Failed:
    return "failed";
  }
  return "";
}

// For actions that come from the window: where stays empty, and the caller fills in number, mode
// or panelAction when the kind needs it.
EditAction actionOf(EditAction::Kind kind, std::string text = {}) {
  EditAction a;
  a.kind = kind;
  a.text = std::move(text);
  return a;
}

// Where a picture of that size is drawn in the space available: at its own
// size when it fits (each rendered pixel one screen pixel), else shrunk to
// fit.
ImVec2 pictureSize(int width, int height, ImVec2 room) {
  // The smallest ratio wins and 1 caps it, so a picture is never enlarged. 640 by 480 in a room of
  // 320 by 400 gives ratios of 0.5 and 0.83, and is drawn at 320 by 240.
  const float scale =
      std::min({1.0f, room.x / float(width), room.y / float(height)});
  return {std::floor(width * scale), std::floor(height * scale)};
}

// Keeps references to the document and the options, so both must outlive it. The order of the
// members matters: they are built in that order and destroyed in reverse.
class EditorWindow {
public:
  // The tree and the frame range are read before render_ is built. The callback uses window_,
  // which is declared ahead of render_ and so still exists while render_ is being destroyed.
  EditorWindow(EditDocument &document, const EditorOptions &options)
      : document_(document), options_(options),
        window_("umbrafold edit - " + document.title(), options.width,
                options.height),
        texture_(window_.renderer()), tree_(sceneTreeOf(document)),
        frameStart_(document.scene().frameStart),
        frameEnd_(document.scene().frameEnd), frameSlider_(frameStart_),
        render_(document, options.threads, RenderRequest{frameStart_},
                [this] { window_.postNews(); }) {}

  int run();

private:
  void perform(const EditAction &a);
  void drawMenus();
  void drawScenePane(float top, float height);
  void drawRenderPane(float top, float height);
  void drawPanelPane(float top, float height);
  void drawPopups();
  void handleShortcut(const SDL_Event &event);
  // Plays the script's next action, or goes on waiting; false once the
  // script is done.
  bool stepScript();
  // Runs f, showing what fails in the window (a person's actions) or
  // throwing it on (a script's).
  template <class F> void guarded(const char *what, F f);
  // Remembers the answer for drawPopups(), because unsaved() builds the whole file content and may
  // not run during a render. Call it while a Hold is in force.
  void noteChange() { unsaved_ = document_.unsaved(); }
  // After the document loaded its scene again (loads was its count
  // before): the open panel and the scene tree pointed into the old one.
  void followSceneLoads(uint64_t loads) {
    // An equal count means the scene objects are still the same ones, so the panel can stay open.
    if (document_.sceneLoads() == loads)
      return;
    panel_.reset();
    pane_.reset();
    tree_ = sceneTreeOf(document_);
  }

  EditDocument &document_;
  const EditorOptions &options_;
  GuiWindow window_;
  WindowTexture texture_;
  ScreenPicture picture_;
  SceneTree tree_; // read before the render begins, which owns the scene
  int frameStart_ = 1, frameEnd_ = 1;
  // Follows the slider while it is dragged; the render's request changes only on release.
  int frameSlider_ = 1;
  ProgressiveRender render_;
  std::optional<OpenPanel> panel_;
  PanelPane pane_;
  std::string message_; // the last failure, shown in the window
  bool unsaved_ = false;
  // Set by menus, shortcuts and window events, and acted on in drawPopups(): ImGui ties a popup's
  // name to the place it is opened from, so opening it inside a menu would not match the popup
  // drawn there.
  bool quit_ = false, askToClose_ = false, askSaveAs_ = false;
  // Room for 1023 characters and the closing null; ImGui edits it in place.
  char saveAsPath_[1024] = "";
  // The next action to play. While waiting_ is set, the action being waited for is the one before
  // it.
  size_t nextAction_ = 0;
  bool waiting_ = false;
  // Where the picture was last drawn and how large, in screen coordinates; printed with the
  // screenshot.
  ImVec2 picturePosition_{}, pictureShown_{};
};

// A failure stays in view until a later guarded action succeeds.
template <class F> void EditorWindow::guarded(const char *what, F f) {
  try {
    f();
    message_.clear();
  } catch (const std::exception &e) {
    if (options_.script)
      throw;
    message_ = std::string(what) + ": " + e.what();
  }
}

// Throws when the action cannot be done; guarded() or stepScript() reports it. Cases that edit,
// save or reload the scene, or change what is rendered, hold the render until their block ends,
// also when they throw.
void EditorWindow::perform(const EditAction &a) {
  using K = EditAction::Kind;
  using Hold = ProgressiveRender::Hold;
  using Purpose = ProgressiveRender::Purpose;
  switch (a.kind) {
  case K::Open:
  case K::Do: {
    if (a.kind == K::Do && !panel_)
      throw std::runtime_error("no panel is open (open TARGET first)");
    // Only a change of stored data restarts the render; a pick or a tab
    // alone shows another part of the panel.
    Hold hold(render_, Purpose::Look);
    const uint64_t version = document_.version();
    if (a.kind == K::Open) {
      // The old panel closes before the new target is looked up, so an unknown name leaves no
      // panel open.
      panel_.reset();
      pane_.reset();
      panel_.emplace(document_, PanelTarget{a.text, &document_.target(a.text)});
    } else {
      panel_->apply(a.panelAction);
    }
    // The version grows only with a change of stored data, so this tells an edit from a mere look
    // at the panel.
    if (document_.version() != version)
      hold.changed();
    noteChange();
    break;
  }
  case K::Close:
    panel_.reset();
    pane_.reset();
    break;
  case K::Select:
    panelsOf(document_.host()).select(itemsNamed(tree_, a.names));
    break;
  case K::Frame:
  case K::Show: {
    Hold hold(render_);
    // Starts from the current request, so a new frame keeps the mode and a new mode keeps the
    // frame.
    RenderRequest request = render_.request();
    if (a.kind == K::Frame)
      request.frame = int(a.number);
    else
      request.mode = a.mode;
    render_.setRequest(request);
    // Brings the slider along when the frame comes from a script.
    frameSlider_ = request.frame;
    break;
  }
  case K::Wait:
  case K::WaitTiles:
    // Only marks the wait; stepScript() checks the render's status on later calls.
    waiting_ = true;
    break;
  case K::ShaderUtil: {
    Hold hold(render_);
    // Read before the run, since followSceneLoads() needs the count from before to notice a
    // reload.
    const uint64_t loads = document_.sceneLoads();
    cli::ShaderUtilityChoices choices;
    choices.remove = a.text == "remove";
    try {
      for (const LayoutCommands::Record &r :
           document_.runShaderUtility(choices))
        if (options_.script)
          std::printf("%s\n", r.command.c_str());
    } catch (...) {
      // A refused run loads the scene again before it throws, so the panel and the tree can be out
      // of date on failure too.
      followSceneLoads(loads);
      throw;
    }
    followSceneLoads(loads);
    noteChange();
    break;
  }
  case K::Undo:
  case K::Redo: {
    Hold hold(render_);
    const uint64_t loads = document_.sceneLoads();
    const bool done = a.kind == K::Undo ? document_.undo() : document_.redo();
    if (!done)
      throw std::runtime_error(a.kind == K::Undo ? "nothing to undo"
                                                 : "nothing to redo");
    pane_.reset();
    followSceneLoads(loads);
    // Still open only when the scene was not loaded again, as after undoing a panel edit; its view
    // must then be read anew from the restored data.
    if (panel_)
      panel_->refresh();
    noteChange();
    break;
  }
  case K::Save: {
    // A file named in the action wins over the document's own; only the built-in scene can end up
    // with neither.
    const std::string path =
        !a.text.empty() ? a.text : document_.path().value_or("");
    if (path.empty())
      throw std::runtime_error(
          "the built-in demo scene has no file of its own: save FILE");
    // Saving reads the scene but changes no stored data, so the hold is never marked as changed.
    Hold hold(render_, Purpose::Look);
    document_.save(path);
    noteChange();
    if (options_.script)
      std::printf("saved %s\n", path.c_str());
    break;
  }
  }
}

// Does one thing a call: checks a wait or plays one action. This lets run() draw between actions.
bool EditorWindow::stepScript() {
  const std::vector<EditAction> &script = *options_.script;
  if (waiting_) {
    // nextAction_ moved past the wait when it was played.
    const EditAction &a = script[nextAction_ - 1];
    const RenderStatus status = render_.status();
    if (status.stage == RenderStage::Failed)
      throw EditScriptError(a.where + ": the render failed: " + status.error);
    // A plain wait needs the whole frame. A tile count is capped at what the frame has: "wait
    // tiles 500" on a frame of 120 tiles is met at 120. Tiles count only from the full render on,
    // not during the quick look.
    const bool done =
        a.kind == EditAction::Kind::Wait
            ? status.stage == RenderStage::Done
            : (status.stage == RenderStage::Full ||
               status.stage == RenderStage::Done) &&
                  status.tilesDone >= std::min(a.number, status.tiles);
    if (!done)
      return true;
    waiting_ = false;
    if (a.kind == EditAction::Kind::Wait)
      std::printf("frame done: %.3f s to the first picture, %.3f s to the "
                  "full frame since the last change\n",
                  status.changeToPicture, status.changeToFullFrame);
    std::fflush(stdout);
    return true; // the next action comes with the next frame drawn
  }
  if (nextAction_ == script.size())
    return false;
  const EditAction &a = script[nextAction_++];
  // Errors that are EditScriptErrors already pass as they are; others get the script's file and
  // line in front.
  try {
    perform(a);
  } catch (const EditScriptError &) {
    throw;
  } catch (const std::exception &e) {
    throw EditScriptError(a.where + ": " + e.what());
  }
  return true;
}

// run() calls this only without a script and when the key was not typed into a field. Ctrl+Shift+Z
// redoes, as Ctrl+Y does.
void EditorWindow::handleShortcut(const SDL_Event &event) {
  if (event.type != SDL_KEYDOWN || !(event.key.keysym.mod & KMOD_CTRL))
    return;
  const bool shift = event.key.keysym.mod & KMOD_SHIFT;
  switch (event.key.keysym.sym) {
  case SDLK_z:
    guarded(shift ? "redo" : "undo", [&] {
      perform(
          actionOf(shift ? EditAction::Kind::Redo : EditAction::Kind::Undo));
    });
    break;
  case SDLK_y:
    guarded("redo", [&] { perform(actionOf(EditAction::Kind::Redo)); });
    break;
  case SDLK_s:
    // The built-in scene has no file to save to, so the shortcut asks for a name instead.
    if (document_.path())
      guarded("save", [&] { perform(actionOf(EditAction::Kind::Save)); });
    else
      askSaveAs_ = true;
    break;
  default:
    break;
  }
}

void EditorWindow::drawMenus() {
  using K = EditAction::Kind;
  // ImGui wants the matching End call only when Begin returned true, for the bar and for each menu
  // in it.
  if (!ImGui::BeginMainMenuBar())
    return;
  if (ImGui::BeginMenu("File")) {
    if (ImGui::MenuItem("Save", "Ctrl+S", false, document_.path().has_value()))
      guarded("save", [&] { perform(actionOf(K::Save)); });
    if (ImGui::MenuItem("Save as..."))
      askSaveAs_ = true;
    ImGui::Separator();
    // Only asks: drawPopups() closes at once or, with unsaved changes, opens the question first.
    if (ImGui::MenuItem("Quit"))
      askToClose_ = true;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Edit")) {
    // Null when there is nothing to take back or make again; the pointers then also serve as the
    // flags that grey the items out.
    const Edit *undo = document_.history().nextUndo();
    const Edit *redo = document_.history().nextRedo();
    const std::string undoText = "Undo " + (undo ? undo->what : "");
    const std::string redoText = "Redo " + (redo ? redo->what : "");
    if (ImGui::MenuItem(undoText.c_str(), "Ctrl+Z", false, undo))
      guarded("undo", [&] { perform(actionOf(K::Undo)); });
    if (ImGui::MenuItem(redoText.c_str(), "Ctrl+Y", false, redo))
      guarded("redo", [&] { perform(actionOf(K::Redo)); });
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Tools")) {
    // The module's shader utility on the selection (every object when
    // none is selected).
    const char *target = panelsOf(document_.host()).selection().empty()
                             ? "all objects"
                             : "the selected objects";
    const std::string apply = std::string("Apply area shadows to ") + target;
    const std::string remove =
        std::string("Remove area shadows from ") + target;
    // Greyed out for the built-in scene, for which runShaderUtility() would throw.
    if (ImGui::MenuItem(apply.c_str(), nullptr, false,
                        document_.path().has_value()))
      guarded("shader utility",
              [&] { perform(actionOf(K::ShaderUtil, "apply")); });
    if (ImGui::MenuItem(remove.c_str(), nullptr, false,
                        document_.path().has_value()))
      guarded("shader utility",
              [&] { perform(actionOf(K::ShaderUtil, "remove")); });
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("View")) {
    const PictureMode mode = render_.request().mode;
    const std::pair<const char *, PictureMode> modes[] = {
        {"Picture", PictureMode::Picture},
        {"Shadows only", PictureMode::ShadowsOnly},
        {"Light factor", PictureMode::LightFactor}};
    // Picking the mode already shown does nothing, which spares a new request to the render.
    for (const auto &[name, m] : modes)
      if (ImGui::MenuItem(name, nullptr, mode == m) && mode != m) {
        EditAction show = actionOf(K::Show);
        show.mode = m;
        guarded("show", [&] { perform(show); });
      }
    ImGui::EndMenu();
  }
  ImGui::EndMainMenuBar();
}

void EditorWindow::drawScenePane(float top, float height) {
  ImGui::SetNextWindowPos({0, top});
  ImGui::SetNextWindowSize({kScenePaneWidth, height});
  ImGui::Begin("Scene", nullptr, kPaneFlags);
  // Clicks are returned, not acted on while the tree is being drawn, because opening a panel
  // changes what the tree shows as open.
  const TreeClick click =
      drawSceneTree(tree_, panelsOf(document_.host()).selection(),
                    panel_ ? panel_->name() : "");
  // Set directly, with no hold and no change to the unsaved mark: a selection is not stored data.
  if (click.select)
    panelsOf(document_.host()).select(*click.select);
  if (click.open)
    guarded("open",
            [&] { perform(actionOf(EditAction::Kind::Open, *click.open)); });
  ImGui::End();
}

void EditorWindow::drawRenderPane(float top, float height) {
  // The render pane gets what the side panes leave: a window 1200 wide gives it 1200 - 240 - 400 =
  // 560.
  const float width =
      ImGui::GetIO().DisplaySize.x - kScenePaneWidth - kPanelPaneWidth;
  ImGui::SetNextWindowPos({kScenePaneWidth, top});
  ImGui::SetNextWindowSize({width, height});
  ImGui::Begin("Render", nullptr, kPaneFlags);
  const RenderStatus status = render_.status();
  const RenderRequest request = render_.request();
  if (texture_.texture()) {
    ImVec2 room = ImGui::GetContentRegionAvail();
    // Keeps five lines of text free below the picture for the status, the figures, the slider and
    // a message.
    room.y -= 5 * ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 size = pictureSize(texture_.width(), texture_.height(), room);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Whole coordinates keep rendered pixels on screen pixels; a fractional position would blur
    // them.
    picturePosition_ = {std::floor(at.x), std::floor(at.y)};
    pictureShown_ = size;
    ImGui::GetWindowDrawList()->AddImage(
        texture_.texture(), picturePosition_,
        {picturePosition_.x + size.x, picturePosition_.y + size.y});
    // An image added to the draw list does not move ImGui's cursor, so this reserves its space;
    // the text below would otherwise cover it.
    ImGui::Dummy(size);
  }
  if (status.stage == RenderStage::Full)
    ImGui::Text("%s: %ld of %ld tiles", stageText(status.stage),
                status.tilesDone, status.tiles);
  else if (status.stage == RenderStage::Failed)
    ImGui::TextColored({1, 0.4f, 0.4f, 1}, "failed: %s", status.error.c_str());
  else
    ImGui::Text("%s", stageText(status.stage));
  // With 3,000,000 shadow rays in 1.5 s this shows 3.00 million rays and 2.00 million rays/s. A
  // time of zero shows 0 instead of dividing by it.
  if (status.haveFigures)
    ImGui::Text("last full frame: %.2f s, %.2f million shadow rays, "
                "%.2f million rays/s",
                status.frameSeconds, status.shadowRays / 1e6,
                status.frameSeconds > 0
                    ? status.shadowRays / status.frameSeconds / 1e6
                    : 0.0);
  if (request.mode == PictureMode::LightFactor) {
    // The false colours' legend: shadowed on the left, lit on the right.
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    constexpr int steps = 64;
    constexpr float barWidth = 256, barHeight = 12;
    for (int i = 0; i < steps; ++i) {
      // Samples the middle of each step, from 0.5/64 to 63.5/64; each step is drawn 256/64 = 4
      // wide.
      const auto c = lightFactorColor((i + 0.5f) / steps);
      draw->AddRectFilled({at.x + i * barWidth / steps, at.y},
                          {at.x + (i + 1) * barWidth / steps, at.y + barHeight},
                          IM_COL32(c[0], c[1], c[2], 255));
    }
    ImGui::Dummy({barWidth, barHeight});
    ImGui::Text("light factor: 0 (shadowed) ... 1 (fully lit)");
  }
  // A scene of a single frame has no slider.
  if (frameEnd_ > frameStart_) {
    ImGui::SliderInt("frame", &frameSlider_, frameStart_, frameEnd_);
    // True once, when the slider is let go after a change, so dragging across many frames asks for
    // one render and not one per step.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      EditAction frame = actionOf(EditAction::Kind::Frame);
      frame.number = frameSlider_;
      guarded("frame", [&] { perform(frame); });
    }
  }
  if (!message_.empty())
    ImGui::TextColored({1, 0.4f, 0.4f, 1}, "%s", message_.c_str());
  ImGui::End();
}

void EditorWindow::drawPanelPane(float top, float height) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x - kPanelPaneWidth, top});
  ImGui::SetNextWindowSize({kPanelPaneWidth, height});
  ImGui::Begin("Panel", nullptr, kPaneFlags);
  if (!panel_) {
    ImGui::TextWrapped("Pick a pixel filter or a surface's shader in the "
                       "scene pane to open its panel.");
  } else {
    ImGui::PushItemWidth(160);
    // At most one action comes back from a draw. It is played after the widgets are drawn, through
    // the same perform() case as a script's "do".
    const std::optional<PanelAction> change = pane_.draw(panel_->view());
    ImGui::PopItemWidth();
    if (change) {
      EditAction a = actionOf(EditAction::Kind::Do);
      a.panelAction = *change;
      guarded(panel_->name().c_str(), [&] { perform(a); });
    }
  }
  ImGui::End();
}

// Must run each frame after the menus and panes: it turns their flags into popups and draws
// whichever is open.
void EditorWindow::drawPopups() {
  if (askToClose_) {
    // Cleared at once so that the popup is opened once, not again on each frame.
    askToClose_ = false;
    if (unsaved_)
      ImGui::OpenPopup("Unsaved changes");
    else
      quit_ = true;
  }
  if (askSaveAs_) {
    askSaveAs_ = false;
    // Offers the scene's own path each time, dropping what was typed before.
    std::snprintf(saveAsPath_, sizeof saveAsPath_, "%s",
                  document_.path().value_or("scene.scene").c_str());
    ImGui::OpenPopup("Save as");
  }
  if (ImGui::BeginPopupModal("Unsaved changes", nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("%s has changes that are not saved.",
                document_.title().c_str());
    if (document_.path() && ImGui::Button("Save and close")) {
      // quit_ is set only after the save has succeeded: a failure throws past it, and the window
      // stays open with the message showing.
      guarded("save", [&] {
        perform(actionOf(EditAction::Kind::Save));
        quit_ = true;
      });
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Close without saving")) {
      quit_ = true;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel"))
      ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopupModal("Save as", nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::InputText("file", saveAsPath_, sizeof saveAsPath_);
    if (ImGui::Button("Save")) {
      // An emptied field means the document's own file, or an error for the built-in scene, as
      // perform() decides.
      guarded("save",
              [&] { perform(actionOf(EditAction::Kind::Save, saveAsPath_)); });
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel"))
      ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

// Returns 0 when the window is closed or the script has ended; failures of a script come out as
// exceptions.
int EditorWindow::run() {
  // Without a script there is nothing left to play from the start.
  bool scriptDone = !options_.script;
  Uint32 lastDrawn = 0;
  RenderStage lastStage = RenderStage::Waiting;
  while (!quit_) {
    bool input = false;
    SDL_Event event;
    // Takes all pending events before drawing, so a burst of mouse moves costs one frame.
    while (SDL_PollEvent(&event)) {
      if (window_.isNews(event))
        continue; // the render's stage, looked at below
      input = true;
      const bool typing = window_.process(event);
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT &&
           event.window.event == SDL_WINDOWEVENT_CLOSE))
        askToClose_ = true;
      else if (!typing && !options_.script)
        handleShortcut(event);
    }
    // A new stage (the quick look has landed, the frame is done) is shown
    // at once; tiles as they come, a few times a second.
    const RenderStage stage = render_.status().stage;
    // A script with actions left to play runs at the fast pace, as if there were input.
    const bool acting = options_.script && !scriptDone && !waiting_;
    const Uint32 due = input || acting || stage != lastStage
                           ? kInputFrameMilliseconds
                           : kQuietFrameMilliseconds;
    // Unsigned subtraction stays right when the tick counter wraps around.
    const Uint32 since = SDL_GetTicks() - lastDrawn;
    // Not due yet: sleep for the rest or until an event comes. With only the render moving and 120
    // ms gone, that is up to 380 ms. A waiting script goes on to its own check below.
    if (since < due && !(options_.script && waiting_)) {
      window_.waitForEvents(due - since);
      continue;
    }
    if (options_.script && waiting_) {
      // Waiting needs no drawing until the render has got there.
      scriptDone = !stepScript();
      const Uint32 waited = SDL_GetTicks() - lastDrawn;
      // Once the wait is met, control falls through to drawing, so the picture waited for is on
      // screen before the next action.
      if (waiting_ && waited < kQuietFrameMilliseconds) {
        // Tiles (a "wait tiles" action) come without news: looked at
        // often, as the window would be drawn for input.
        window_.waitForEvents(std::min(kInputFrameMilliseconds,
                                       kQuietFrameMilliseconds - waited));
        continue;
      }
    }
    lastDrawn = SDL_GetTicks();
    lastStage = stage;
    // Without a new picture the texture keeps the last one, so the pane does not go blank between
    // renders.
    if (render_.takePicture(picture_))
      texture_.update(picture_.width, picture_.height, picture_.rgba.data());
    window_.beginFrame();
    // Drawn first, as the panes are laid out below the bar's height.
    drawMenus();
    const float top = ImGui::GetFrameHeight();
    const float height = ImGui::GetIO().DisplaySize.y - top;
    drawScenePane(top, height);
    drawRenderPane(top, height);
    drawPanelPane(top, height);
    drawPopups();
    // stepScript() reports the end only after a frame was drawn, so this further frame shows the
    // last action's result and is the one captured.
    const bool last = options_.script && scriptDone;
    window_.endFrame(last ? options_.screenshot : std::nullopt);
    if (last) {
      if (options_.screenshot)
        std::printf("wrote %s (the picture at %d,%d, %dx%d)\n",
                    options_.screenshot->c_str(), int(picturePosition_.x),
                    int(picturePosition_.y), int(pictureShown_.x),
                    int(pictureShown_.y));
      // Happens after the capture and outside guarded(), so a failing save leaves run() as an
      // exception.
      if (options_.save)
        perform(actionOf(EditAction::Kind::Save, *options_.save));
      return 0;
    }
    // Played after drawing, so each action's result gets a frame before the next; waits are
    // checked at the top of the loop instead.
    if (options_.script && !scriptDone && !waiting_)
      scriptDone = !stepScript();
  }
  return 0;
}

} // namespace

// Blocks until the window closes or the script ends; the document must not be used elsewhere
// meanwhile, as the render reads it.
int runEditor(EditDocument &document, const EditorOptions &options) {
  EditorWindow window(document, options);
  return window.run();
}

} // namespace umbrafold::host::editor
