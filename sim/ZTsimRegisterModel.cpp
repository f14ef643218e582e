// Registry of the per-family register models and the context they work through.
#include "sim/ZTsimRegisterModel.h"

#include "base/ZTclock.h"
#include "sim/ZTsimLocal.h"

#include <map>

namespace ZTsim
{

namespace
{

// Board-type codes are small: one slot each, looked up on every request without a search.
constexpr uint32_t kModelSlots = 64;
// Static storage is zeroed before any constructor runs, so static objects in other files can
// register in whatever order they start.
const cRegisterModel *gModels[kModelSlots];

constinit const cRegisterModel gPlain;

} // namespace

// An empty slot and a code of 64 or more both end at the plain model, so the caller has no null to
// test.
const cRegisterModel &registerModel(uint32_t boardType)
{
	const cRegisterModel *model = boardType < kModelSlots ? gModels[boardType] : nullptr;
	return model ? *model : gPlain;
}

// A later registration for the same code replaces the earlier one; a code of 64 or more is ignored
// without a sign.
void registerModelFor(uint32_t boardType, const cRegisterModel *model)
{
	if (boardType < kModelSlots)
		gModels[boardType] = model;
}

namespace
{

// Built at first use, because static objects of other files may add presets before this file's own
// statics are set up.
std::map<std::string, const char *> &presets()
{
	static auto *p = new std::map<std::string, const char *>; // never destroyed, as a model
	return *p;
}

} // namespace

const char *boardSetPreset(const std::string &name)
{
	// Uses find, since operator[] would add an entry for an unknown name.
	auto it = presets().find(name);
	return it == presets().end() ? nullptr : it->second;
}

cBoardSetPreset::cBoardSetPreset(const char *name, const char *text)
{
	// Only the pointer to the text is kept, so the text must outlive the map; a string literal
	// does.
	presets()[name] = text;
}

uint32_t cRegisterContext::boardNumber() const
{
	return h_.nodes[index_].cfg.board;
}
uint32_t cRegisterContext::boardType() const
{
	return h_.nodes[index_].cfg.statics.boardType;
}
bool cRegisterContext::isMaster() const
{
	return h_.nodes[index_].cfg.statics.isMaster != 0;
}
uint32_t cRegisterContext::fgNumber() const
{
	return h_.nodes[index_].cfg.statics.fgNumber;
}
bool cRegisterContext::cameraAtReset() const
{
	return h_.nodes[index_].cfg.camera != 0;
}
uint32_t cRegisterContext::registerCount() const
{
	return h_.nodes[index_].cfg.statics.registerCount;
}
uint32_t &cRegisterContext::reg(uint32_t n)
{
	// The index wraps, so kMaxRegisters + 2 reaches register 2 and no number leaves the array.
	return h_.nodes[index_].regs[n % kMaxRegisters];
}

uint32_t *cRegisterContext::modelWords()
{
	return h_.nodes[index_].model;
}

bool cRegisterContext::startAdvised() const
{
	const tNode &n = h_.nodes[index_];
	return n.advised != n.advisedAtStart;
}

const cRegisterModel &cRegisterContext::model() const
{
	const tNode &n = h_.nodes[index_];
	return n.plainRegisters ? gPlain : registerModel(n.cfg.statics.boardType);
}

uint32_t &cRegisterContext::boardWord(uint32_t n)
{
	return h_.boards[h_.nodes[index_].cfg.board % kMaxNodes].words[n % kBoardWords];
}

void *cRegisterContext::boardModel(size_t bytes)
{
	if (bytes > kBoardModelBytes)
		return nullptr;
	tBoard &b = h_.boards[h_.nodes[index_].cfg.board % kMaxNodes];
	// A high-water mark: a smaller request later leaves it as it is, and every request gets the
	// same start address.
	if (b.modelUsed < bytes)
		b.modelUsed = bytes;
	return b.model;
}

void cRegisterContext::pushSerial(const uint8_t *bytes, uint32_t count)
{
	tNode &n = h_.nodes[index_];
	for (uint32_t i = 0; i < count; i++) {
		if (n.serialEnds.size() == kSerialRing - 1)
			break; // a full ring (write index just behind the read index) drops what
			       // comes
		n.serial[n.serialEnds.next()] = bytes[i];
		// Counted only once the byte is in place, so a reader never sees an unwritten entry. With
		// kSerialRing - 3 bytes waiting, five new ones store two and drop three.
		n.serialEnds.put();
	}
	// Raised even if the full ring dropped every byte.
	if (count)
		countEvent(kZTicSerial);
}

void cRegisterContext::fireSignal(uint32_t signal)
{
	fireDriverSignal(&h_, index_, signal, ZTclock::monotonicNs());
}
void cRegisterContext::setSignalPollBits(uint32_t signal, uint32_t pollBits)
{
	if (signal < kSignals)
		h_.nodes[index_].signals[signal].pollBits = pollBits;
}

uint32_t cRegisterContext::nodeCount() const
{
	return h_.nodeCount;
}

uint32_t cRegisterContext::boardSlot() const
{
	return h_.nodes[index_].boardSlot;
}

bool cRegisterContext::sameBoard(uint32_t node) const
{
	// The range test comes first, as it guards both array reads after it.
	return node < h_.nodeCount && h_.nodes[node].cfg.kind == kZentrel &&
	       h_.nodes[node].cfg.board == h_.nodes[index_].cfg.board;
}

void cRegisterContext::countEvent(uint32_t counter)
{
	// Unqualified, the name would find this member, which hides the free function.
	ZTsim::countEvent(h_.nodes[index_], counter);
}

} // namespace ZTsim
