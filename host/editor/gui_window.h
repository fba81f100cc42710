// The editor's desktop window: an SDL window with SDL's own renderer (it
// needs no GPU, and runs under a virtual X server) and Dear ImGui drawn
// into it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace umbrafold::host::editor {

// No window could be opened: no display, or SDL could not use it; what()
// says what SDL said.
class NoDisplayError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class GuiWindow {
public:
  // Throws NoDisplayError when the window cannot be opened.
  GuiWindow(const std::string &title, int width, int height);
  ~GuiWindow();
  GuiWindow(const GuiWindow &) = delete;
  GuiWindow &operator=(const GuiWindow &) = delete;

  // Passes the event to ImGui; true when ImGui takes the keyboard (a field
  // is being typed in), so that shortcuts are left alone.
  bool process(const SDL_Event &event);
  void beginFrame();
  // Draws the frame; with screenshot, also writes the whole window as it
  // looks then to that PNG file.
  void endFrame(const std::optional<std::string> &screenshot = std::nullopt);

  SDL_Renderer *renderer() { return renderer_; }

  // Sleeps until an event is waiting or milliseconds have passed, taking
  // none from the queue: the window wakes for input and for news (below),
  // not on a timer of its own.
  void waitForEvents(unsigned milliseconds);
  // Wakes a waiting window from any thread while the window lives, for
  // news it should look at (such as a render that got further).
  void postNews();
  // Whether the event is such news rather than input.
  bool isNews(const SDL_Event &event) const;

private:
  SDL_Window *window_ = nullptr;
  SDL_Renderer *renderer_ = nullptr;
  uint32_t newsEvent_ = 0;
};

// A texture the window draws a picture from, replaced whole when the
// picture changes; its size follows the picture's.
class WindowTexture {
public:
  explicit WindowTexture(SDL_Renderer *renderer) : renderer_(renderer) {}
  ~WindowTexture();
  WindowTexture(const WindowTexture &) = delete;
  WindowTexture &operator=(const WindowTexture &) = delete;

  // rgba: width x height RGBA bytes, rows from the top.
  void update(int width, int height, const unsigned char *rgba);
  SDL_Texture *texture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }

private:
  SDL_Renderer *renderer_;
  SDL_Texture *texture_ = nullptr;
  int width_ = 0, height_ = 0;
};

} // namespace umbrafold::host::editor
