// The load state: the C record handed to modules, the pairing of block
// searches with block ends, and the reader of the chosen mode.
#include <variant>

#include "host/io/binary_reader.h"
#include "host/io/block_state.h"
#include "host/io/text_reader.h"

namespace umbrafold::host {

// Each function in the record is static, gets its Impl back from priv and passes the call to the
// reader held in the variant. Impl itself adds the pairing: findBlk pushes one entry on open_ per
// search, endBlk pops one, and the reader leaves a block only when the search being answered had
// entered one. So a module can end each search in the same way, whether or not it found a block.
class LoadState::Impl {
public:
  Impl(IoMode mode, std::vector<uint8_t> bytes)
      : mode_(mode), reader_(makeReader(mode, std::move(bytes))) {
    // The record points back at this object, so the Impl must stay at one address; LoadState keeps
    // it on the heap and cannot be copied. The initializers follow the order of the record's
    // fields, so the two must change together.
    api_ = {mode == IoMode::Text ? LWIO_ASCII : LWIO_BINARY,
            this,
            &readValues<int8_t>,
            &readValues<int16_t>,
            &readValues<int32_t>,
            &readValues<uint8_t>,
            &readValues<uint16_t>,
            &readValues<uint32_t>,
            &readValues<float>,
            &readStr,
            &findBlk,
            &endBlk,
            &depthOf};
  }

  const LWLoadState *api() const { return &api_; }
  IoMode mode() const { return mode_; }
  // Counts entered blocks only: a search that found nothing has an entry in open_ but adds no
  // depth.
  int depth() const {
    return std::visit([](auto &r) { return r.depth(); }, reader_);
  }
  size_t offset() const {
    return std::visit([](auto &r) { return r.offset(); }, reader_);
  }
  int line() const {
    auto *textReader = std::get_if<TextReader>(&reader_);
    return textReader ? textReader->line() : 0;
  }
  int searches() const { return searches_; }
  int ends() const { return ends_; }
  // Equal totals would not prove the pairing: an end followed by a search counts 1 and 1, yet
  // leaves one unanswered end and one open search.
  bool balanced() const { return unansweredEnds_ == 0 && open_.empty(); }

private:
  using Reader = std::variant<BinaryReader, TextReader>;

  static Reader makeReader(IoMode mode, std::vector<uint8_t> bytes) {
    if (mode == IoMode::Text)
      return Reader(std::in_place_type<TextReader>, std::move(bytes));
    return Reader(std::in_place_type<BinaryReader>, std::move(bytes));
  }

  // Gives null for a null record, which the callers turn into a result of 0 or no action.
  static Impl *self(const LWLoadState *s) {
    return s ? static_cast<Impl *>(s->priv) : nullptr;
  }

  template <class T>
  static int readValues(const LWLoadState *s, T *out, int n) {
    Impl *impl = self(s);
    if (!impl)
      return 0;
    return std::visit([&](auto &r) { return r.read(out, n); }, impl->reader_);
  }

  static int readStr(const LWLoadState *s, char *buf, int max) {
    Impl *impl = self(s);
    if (!impl)
      return 0;
    return std::visit([&](auto &r) { return r.readString(buf, max); },
                      impl->reader_);
  }

  // Every search is remembered, with whether it entered a block, until the
  // end that answers it.
  static LWID findBlk(const LWLoadState *s, const LWBlockIdent *list) {
    Impl *impl = self(s);
    if (!impl)
      return 0;
    LWID id = std::visit([&](auto &r) { return r.enter(list); }, impl->reader_);
    ++impl->searches_;
    impl->open_.push_back(id != 0);
    return id;
  }

  static void endBlk(const LWLoadState *s) {
    Impl *impl = self(s);
    if (!impl)
      return;
    ++impl->ends_;
    if (impl->open_.empty()) {
      ++impl->unansweredEnds_;
      return;
    }
    bool entered = impl->open_.back();
    impl->open_.pop_back();
    // After entering a block and then searching in vain inside it, open_ is {true, false}: the
    // first end pops false and the reader stays in the block, the second pops true and leaves it.
    if (entered)
      std::visit([](auto &r) { r.leave(); }, impl->reader_);
  }

  static int depthOf(const LWLoadState *s) {
    Impl *impl = self(s);
    return impl ? impl->depth() : 0;
  }

  IoMode mode_;
  Reader reader_;
  std::vector<bool> open_; // unanswered searches: did each enter a block?
  int searches_ = 0;
  int ends_ = 0;
  int unansweredEnds_ = 0;
  LWLoadState api_;
};

LoadState::LoadState(IoMode mode, std::vector<uint8_t> bytes)
    : impl_(std::make_unique<Impl>(mode, std::move(bytes))) {}
LoadState::~LoadState() = default;
const LWLoadState *LoadState::api() const { return impl_->api(); }
IoMode LoadState::mode() const { return impl_->mode(); }
int LoadState::depth() const { return impl_->depth(); }
size_t LoadState::offset() const { return impl_->offset(); }
int LoadState::line() const { return impl_->line(); }
int LoadState::blockSearches() const { return impl_->searches(); }
int LoadState::blockEnds() const { return impl_->ends(); }
bool LoadState::searchesBalanced() const { return impl_->balanced(); }

} // namespace umbrafold::host
