#include "host/editor/gui_window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/images/image_file.h"

namespace umbrafold::host::editor {

namespace {

std::string sdlError(const char *what) {
  return std::string(what) + ": " + SDL_GetError();
}

} // namespace

GuiWindow::GuiWindow(const std::string &title, int width, int height) {
  // Without a display SDL falls back on drivers that show nothing to
  // anyone (offscreen, a console's frame buffer); only a driver asked for
  // by name is taken then.
  const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!driverNamed && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY"))
    throw NoDisplayError("neither DISPLAY nor WAYLAND_DISPLAY is set");
  // The window's pixels go to the display as they are (X11's shared
  // memory), not through an OpenGL context: under a display without a GPU
  // that would be a software OpenGL with threads of its own, taking cores
  // from the render.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw NoDisplayError(sdlError("no display"));
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (!driverNamed && driver != "x11" && driver != "wayland") {
    SDL_Quit();
    throw NoDisplayError("SDL found no display, only its \"" + driver +
                         "\" video driver");
  }
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!window_) {
    const std::string why = sdlError("cannot open a window");
    SDL_Quit();
    throw NoDisplayError(why);
  }
  // The software renderer: the same pixels on every machine, no GPU.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    const std::string why = sdlError("cannot draw into the window");
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw NoDisplayError(why);
  }
  newsEvent_ = SDL_RegisterEvents(1);
  if (newsEvent_ == uint32_t(-1))
    newsEvent_ = SDL_USEREVENT; // all taken: the editor registers no other
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr; // the layout is the editor's own
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForSDLRenderer(window_);
  ImGui_ImplSDLRenderer_Init(renderer_);
}

GuiWindow::~GuiWindow() {
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

void GuiWindow::waitForEvents(unsigned milliseconds) {
  SDL_WaitEventTimeout(nullptr, int(milliseconds));
}

void GuiWindow::postNews() {
  SDL_Event news{};
  news.type = newsEvent_;
  SDL_PushEvent(&news); // fails only when SDL is gone or the queue is full
}

bool GuiWindow::isNews(const SDL_Event &event) const {
  return event.type == newsEvent_;
}

bool GuiWindow::process(const SDL_Event &event) {
  ImGui_ImplSDL2_ProcessEvent(&event);
  return ImGui::GetIO().WantTextInput;
}

void GuiWindow::beginFrame() {
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void GuiWindow::endFrame(const std::optional<std::string> &screenshot) {
  ImGui::Render();
  // Cleared to the colour of a pane's background, which the editor's panes
  // leave out: a fill of memory, where a background's triangles, blended
  // in software, took most of the time of drawing a frame.
  const ImVec4 pane = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  auto byte = [](float v) {
    return Uint8(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
  };
  SDL_SetRenderDrawColor(renderer_, byte(pane.x), byte(pane.y), byte(pane.z),
                         255);
  SDL_RenderClear(renderer_);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  if (screenshot) {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
      throw std::runtime_error(sdlError("cannot read the window's size"));
    std::vector<uint8_t> rgba(4 * size_t(width) * height);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888,
                             rgba.data(), width * 4) != 0)
      throw std::runtime_error(sdlError("cannot read the window's pixels"));
    for (size_t i = 3; i < rgba.size(); i += 4)
      rgba[i] = 255; // the window is opaque
    writePng8(*screenshot, width, height, rgba);
  }
  SDL_RenderPresent(renderer_);
}

WindowTexture::~WindowTexture() {
  if (texture_)
    SDL_DestroyTexture(texture_);
}

void WindowTexture::update(int width, int height, const unsigned char *rgba) {
  if (!texture_ || width != width_ || height != height_) {
    if (texture_)
      SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                 SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture_)
      throw std::runtime_error(sdlError("cannot make the picture's texture"));
    width_ = width;
    height_ = height;
  }
  if (SDL_UpdateTexture(texture_, nullptr, rgba, width * 4) != 0)
    throw std::runtime_error(sdlError("cannot update the picture's texture"));
}

} // namespace umbrafold::host::editor
