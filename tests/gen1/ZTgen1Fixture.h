// Fixtures of the first-generation tests: simulated boards opened through the C interface, an
// install directory of their own, captured diagnostics, and views of the driver's store and
// request log.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ZTci.h"
#include "board/core/ZTciLibBase.h"
#include "board/gen1/ZTciLibGen1Family.h"
#include "support/TempDir.h"
#include "support/ZTsimFixture.h"
#include "tools/ztm52/ZTm52Writer.h"

// A family object whose guard words and entry table a test can change.
template <class tFamily> class cBreakable : public tFamily
{
public:
	cBreakable(unsigned index, unsigned flags)
	    : cZTVFG(index, flags), cZTVFGDMAQ1(index, flags), cZTVFGIO1(index, flags),
	      cZTVFGCL1(index, flags), tFamily(index, flags)
	{
	}
	// 0, 1: the acquisition feature's head and tail; 2, 3: the serial feature's; 4, 5: the
	// board object's.
	uint32_t &guard(int which)
	{
		uint32_t *words[] = {&this->mHeadGuardDMAQ1, &this->mTailGuardDMAQ1,
		                     &this->mHeadGuardCL1,   &this->mTailGuardCL1,
		                     &this->mHeadGuard,      &this->mTailGuard};
		return *words[which];
	}
	void useEntries(const tZTm52entry *entries) { this->mCamEntries = entries; }
};

// Diagnostics of the library, captured from the log client's entry.
extern std::vector<std::string> gGen1Logged;
bool ZTgen1Logged(const std::string &text);
bool ZTgen1LoggedStart(const std::string &start);

// Sets an environment variable for the life of the object, restoring it afterwards.
class tScopedEnv
{
public:
	tScopedEnv(const char *name, const char *value);
	~tScopedEnv();
	tScopedEnv(const tScopedEnv &) = delete;
	tScopedEnv &operator=(const tScopedEnv &) = delete;

private:
	std::string name_, old_;
	bool had_ = false;
};

// A list row as the tests compare it: value type, id, name and value bytes rendered as text.
struct tRow {
	uint32_t type;
	uint32_t id;
	std::string name;
	std::string value; // text, or "0x%08X" words separated by blanks
	bool operator==(const tRow &) const = default;
};
void PrintTo(const tRow &row, std::ostream *out);
std::vector<tRow> ZTrows(const tCItypedData *list);
// Writes a list of u32 items {id, name, value} as a typed-data text file; answers the path.
struct tWord {
	tCIU32 id;
	const char *name;
	tCIU32 value;
};
std::string ZTwriteWords(const std::string &path, std::initializer_list<tWord> words);
std::string ZTtextOf(const tCItypedData *list, const char *name); // "" when missing

class cGen1Test : public cZTsimTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Opens a node through the factory (0 on failure) and closes it after the test.
	tCIp open(unsigned node, unsigned flags = 1);
	cZTVFG *board(tCIp h) { return cZTVFG::FromHandle(h); }

	// Files of the install directory (made when missing); answers the full path.
	std::string write(const std::string &relative, const std::string &bytes);
	std::string write(const std::string &relative, const tZTm52File &camera);

	// A descriptor slot of a node as the driver holds it, in pointer form ({} when empty).
	std::vector<tRow> slot(unsigned node, uint32_t slotNumber);
	bool slotEmpty(unsigned node, uint32_t slotNumber);
	// Writes a register through a descriptor of the node's own, as a test program would; a
	// node that an open board holds with exclusive write through that board's descriptor.
	void poke(unsigned node, uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFFu);
	uint32_t peek(unsigned node, uint32_t reg);

	TempDir dir_;
	std::vector<tCIp> opened_;

private:
	tScopedEnv *installDirs_ = nullptr;
};

// A camera file that parses: 640 x 480, 8 bits, FLASHMUX "Base", two CTAB pairs.
tZTm52File ZTgen1Camera();

// The requests a node received, oldest first, as short texts: register writes
// "W(reg,0xvalue,0xmask)", reads "R(reg)" of the registers in `reads`, state requests
// "S(0xstate,argument)", "ADVISE", "CLEAR(0xbits)" and "CTAB(count,offset)"; a request the
// driver refused ends in " !errno".
std::vector<std::string> ZTgen1Trace(unsigned node, std::initializer_list<uint32_t> reads = {});

// A first-generation board opened for writing, with a camera list in the driver, driver
// buffers set up by the core's request and the board's window to match, frames only when a
// test emits them.
class cGen1AcqTest : public cGen1Test
{
protected:
	static constexpr unsigned kNode = 0; // the Pilar of the default set
	static constexpr tCIU32 kBuffers = 4;

	void SetUp() override;

	cZTVFGDMAQ1 *acq() { return dynamic_cast<cZTVFGDMAQ1 *>(board(h_)); }
	// Parses `camera` and stores its list in slot 3 of the board's node.
	void storeCamera(const tZTm52File &camera);
	// Driver buffers of 640 x 480 x 8 bits (0 frames: none).
	tCIRC setupBuffers(tCIU32 frames);
	// The board's side of that window, which the board checks the buffers against: ACPL,
	// ALPF and the camera's CTAB tables loaded.
	void programWindow();
	std::vector<std::string> trace(std::initializer_list<uint32_t> reads = {})
	{
		return ZTgen1Trace(kNode, reads);
	}
	// The driver's state word, freshly read.
	uint32_t state()
	{
		board(h_)->SetGSD(0);
		return board(h_)->DynamicStatus().stateWord;
	}

	tCIp h_ = nullptr;
};
