// The save state: the C record handed to modules, forwarding to the writer
// of the chosen mode.
#include <variant>

#include "host/io/binary_writer.h"
#include "host/io/block_state.h"
#include "host/io/text_writer.h"

namespace umbrafold::host {

// The record's static functions find the Impl through priv and hand the call to whichever writer
// the variant holds. Both writers offer the same members, so one generic lambda serves both modes.
// With a null record nothing is written and the depth is 0.
class SaveState::Impl {
public:
  explicit Impl(IoMode mode) : mode_(mode) {
    // The variant starts out with its first alternative, BinaryWriter, so only text mode has to
    // replace it. This belongs before any writing, since emplace destroys the old writer with its
    // bytes.
    if (mode == IoMode::Text)
      writer_.emplace<TextWriter>();
    // priv is this object's address, so the object must not move; SaveState holds it through a
    // pointer for as long as it lives.
    api_ = {mode == IoMode::Text ? LWIO_ASCII : LWIO_BINARY,
            this,
            &writeValues<int8_t>,
            &writeValues<int16_t>,
            &writeValues<int32_t>,
            &writeValues<uint8_t>,
            &writeValues<uint16_t>,
            &writeValues<uint32_t>,
            &writeValues<float>,
            &writeStr,
            &beginBlk,
            &endBlk,
            &depthOf};
  }

  IoMode mode() const { return mode_; }
  const LWSaveState *api() const { return &api_; }
  int depth() const {
    return std::visit([](auto &w) { return w.depth(); }, writer_);
  }
  // The lambda spells out its return type to yield a reference; a deduced type would copy the
  // vector and leave the caller a reference to a temporary.
  const std::vector<uint8_t> &bytes() const {
    return std::visit(
        [](auto &w) -> const std::vector<uint8_t> & { return w.bytes(); },
        writer_);
  }

private:
  static Impl *self(const LWSaveState *s) {
    return s ? static_cast<Impl *>(s->priv) : nullptr;
  }

  template <class T>
  static void writeValues(const LWSaveState *s, const T *values, int n) {
    if (Impl *impl = self(s))
      std::visit([&](auto &w) { w.write(values, n); }, impl->writer_);
  }
  static void writeStr(const LWSaveState *s, const char *text) {
    if (Impl *impl = self(s))
      std::visit([&](auto &w) { w.writeString(text); }, impl->writer_);
  }
  static void beginBlk(const LWSaveState *s, const LWBlockIdent *ident,
                       int leaf) {
    // A null ident still opens a block, so that the module's later endBlk closes this one and not
    // its parent.
    static const LWBlockIdent unnamed = {0, ""};
    if (Impl *impl = self(s))
      std::visit([&](auto &w) { w.begin(ident ? *ident : unnamed, leaf); },
                 impl->writer_);
  }
  static void endBlk(const LWSaveState *s) {
    if (Impl *impl = self(s))
      std::visit([](auto &w) { w.end(); }, impl->writer_);
  }
  static int depthOf(const LWSaveState *s) {
    Impl *impl = self(s);
    return impl ? impl->depth() : 0;
  }

  IoMode mode_;
  std::variant<BinaryWriter, TextWriter> writer_;
  LWSaveState api_;
};

SaveState::SaveState(IoMode mode) : impl_(std::make_unique<Impl>(mode)) {}
SaveState::~SaveState() = default;
const LWSaveState *SaveState::api() const { return impl_->api(); }
IoMode SaveState::mode() const { return impl_->mode(); }
int SaveState::depth() const { return impl_->depth(); }
const std::vector<uint8_t> &SaveState::bytes() const { return impl_->bytes(); }

} // namespace umbrafold::host
