// Processes killed at every point of a change of the driver's state that other processes act on:
// a store into a descriptor slot, the serial claim a store makes and the release that ends it,
// a take from a queue (the serial receive ring, a signal's events), a firmware write into the
// flash, the close of an open. As a driver's request is whole whoever dies, the next process
// finds the change done or not begun: a slot holds the old block or the new one with the counter
// that goes with it, the claim of a dead process is gone, a queue holds exactly the entries not
// taken, every frame grabber of the board runs the firmware or none does, and a closed last open
// left no acquisition running. Stores of many bytes and the erase of a flash sector are killed at
// random moments as well.
#include "board/core/ZTdriverRequests.h"
#include "support/ZTsimFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace
{

enum tChange {
	kSlotStore,
	kSerialClaim,
	kClaimRelease,
	kSerialRead,
	kSignalRead,
	kFirmware,
	kLastClose
};

struct tChangeCase {
	const char *name;
	tChange change;
	const char *boardSet;
	unsigned node;
};

const tChangeCase kChanges[] = {
    {"DescriptorSlot", kSlotStore, "default", 0},
    {"SerialClaim", kSerialClaim, "default", 0},
    {"SerialClaimEnd", kClaimRelease, "default", 0},
    {"SerialRingRead", kSerialRead, "default", 0},
    {"SignalQueueRead", kSignalRead, "default", 0},
    // A Pilar pair whose firmware is still to be written: its switch settings are -1 until then.
    {"FirmwareWrite", kFirmware, "gen1-noswitch", 1},
    {"LastClose", kLastClose, "default", 1},
};

constexpr unsigned kMaxSteps = 24;  // far more points than any of the changes passes
constexpr uint32_t kSlot = 3;       // an ordinary slot
constexpr uint32_t kClaimSlot = 6;  // the serial claim's
constexpr uint8_t kOld = 0xA5, kNew = 0x5A;
constexpr uint32_t kRingBytes = 8; // each byte taken is a point
constexpr uint32_t kSignal = 20, kSignalEvents = 6; // each event taken is a point
constexpr uint32_t kFirmwareBytes = 4096;

class ChangeKills : public cZTsimTest, public ::testing::WithParamInterface<tChangeCase>
{
protected:
	std::string boardSet() const override { return GetParam().boardSet; }

	int store(int fd, uint32_t slot, uint8_t fill, uint32_t argument = 0)
	{
		std::vector<uint8_t> block(kZTdescBlockSize, fill);
		tZTreqDescSet r{slot, argument, uint64_t(uintptr_t(block.data())), kZTdescBlockSize, 0};
		return request(fd, ZT_DESC_SET, &r);
	}
	// The slot's block: its fill byte, 0 for a slot without one, -1 for a mixed block.
	int slotFill(int fd, uint32_t slot)
	{
		std::vector<uint8_t> block(kZTdescBlockSize);
		tZTreqDescGet r{slot, 0, uint64_t(uintptr_t(block.data())), kZTdescBlockSize, 0};
		if (request(fd, ZT_DESC_GET, &r) == EBUSY)
			return 0;
		for (uint8_t b : block)
			if (b != block[0])
				return -1;
		return block[0];
	}
	std::vector<uint8_t> readRing(int fd)
	{
		std::vector<uint8_t> all;
		for (;;) {
			uint8_t chunk[16];
			tZTreqSerialData r{uint64_t(uintptr_t(chunk)), sizeof chunk, 0};
			if (request(fd, ZT_SERIAL_DATA_GET, &r) != 0 || r.size == 0)
				return all;
			all.insert(all.end(), chunk, chunk + r.size);
		}
	}
	// The fired numbers of the events the signal's queue says it holds, oldest first.
	std::vector<uint32_t> readSignals(int fd)
	{
		tZTreqSignalQueue queued{};
		queued.signal = kSignal; // operation 0: how many are queued
		if (request(fd, ZT_SIGNAL_QUEUE, &queued) != 0)
			return {};
		std::vector<uint32_t> fired;
		for (uint32_t i = 0; i < queued.count; i++) {
			tZTreqSignalQueue r{};
			r.signal = kSignal;
			r.operation = 4; // take the oldest
			if (request(fd, ZT_SIGNAL_QUEUE, &r) != 0)
				break;
			fired.push_back(r.count);
		}
		return fired;
	}
	int flashWrite(int fd)
	{
		std::vector<uint8_t> image(kFirmwareBytes, kNew);
		tZTreqFlashWrite r{kFirmwareBytes, 0, uint64_t(uintptr_t(image.data()))};
		return request(fd, ZT_FLASH_WRITE, &r);
	}

	// The state before the change, made by this process.
	void prepare()
	{
		const unsigned node = GetParam().node;
		if (GetParam().change == kFirmware) {
			ASSERT_EQ(ZTSimReset(), 0); // the firmware still to be written
			return;
		}
		const int fd = openNode(node, O_RDWR);
		ASSERT_GE(fd, 0);
		switch (GetParam().change) {
		case kSlotStore:
			ASSERT_EQ(store(fd, kSlot, kOld), 0);
			counterBefore_ = dynamic(fd).descCounter;
			break;
		case kSerialRead: {
			readRing(fd);
			uint8_t bytes[kRingBytes];
			for (uint32_t i = 0; i < kRingBytes; i++)
				bytes[i] = uint8_t(i);
			ASSERT_EQ(ZTSimSerialPush(node, bytes, kRingBytes), 0);
			break;
		}
		case kSignalRead:
			readSignals(fd);
			for (uint32_t i = 0; i < kSignalEvents; i++)
				ASSERT_EQ(ZTSimFireSignal(node, kSignal), 0);
			firedLast_ += kSignalEvents; // each event carries the signal's count of firings
			break;
		case kLastClose:
			ASSERT_EQ(ZTSimUsePlainRegisters(node, 1), 0);
			break;
		default:
			break;
		}
		ZTdevice().close(fd); // the victim's close is the node's last
	}

	// The victim: the change, dying at its `step`-th point. 0: it passed every point.
	[[noreturn]] void change(unsigned step)
	{
		const unsigned node = GetParam().node;
		const int fd = openNode(node, O_RDWR);
		if (fd < 0)
			_exit(2);
		const int32_t counter = dynamic(fd).descCounter;
		tZTbufferSetup s{4, 8, 1, 256, 64, 0, 0, 7, 0};
		switch (GetParam().change) {
		case kClaimRelease:
			if (store(fd, kClaimSlot, kNew, uint32_t(counter)) != 0)
				_exit(2);
			break;
		case kLastClose:
			if (request(fd, ZT_SET_DMA_FRAME_COUNT, &s) != 0 || transition(fd, 4, 0) != 0)
				_exit(2);
			break;
		default:
			break;
		}
		ZTSimDieAtStep(step);
		switch (GetParam().change) {
		case kSlotStore:
			store(fd, kSlot, kNew);
			break;
		case kSerialClaim:
			store(fd, kClaimSlot, kNew, uint32_t(counter));
			break;
		case kSerialRead:
			readRing(fd);
			break;
		case kSignalRead:
			readSignals(fd);
			break;
		case kFirmware:
			flashWrite(fd);
			break;
		case kClaimRelease:
		case kLastClose:
			ZTdevice().close(fd);
			_exit(0);
		}
		ZTdevice().close(fd);
		_exit(0);
	}

	// What the death left, seen by this process.
	void expectWhole(unsigned step)
	{
		SCOPED_TRACE("died at point " + std::to_string(step));
		const unsigned node = GetParam().node;
		const int fd = openNode(node, O_RDWR);
		ASSERT_GE(fd, 0);
		switch (GetParam().change) {
		case kSlotStore: {
			const int fill = slotFill(fd, kSlot);
			const int32_t counter = dynamic(fd).descCounter;
			EXPECT_TRUE((fill == kOld && counter == counterBefore_) ||
			            (fill == kNew && counter != counterBefore_))
			    << "block " << fill << ", counter " << counter << " (was " << counterBefore_ << ")";
			break;
		}
		case kSerialClaim:
		case kClaimRelease:
			// The dynamic status and the store release a dead holder's claim before they look.
			(void)dynamic(fd);
			EXPECT_EQ(slotFill(fd, kClaimSlot), 0) << "a claim nobody holds stays in slot 6";
			break;
		case kSerialRead: {
			// The bytes not taken, in order, the last one last.
			const std::vector<uint8_t> rest = readRing(fd);
			bool inOrder = true;
			for (size_t i = 0; i < rest.size(); i++)
				inOrder = inOrder && rest[i] == uint8_t(kRingBytes - rest.size() + i);
			EXPECT_TRUE(inOrder) << rest.size() << " bytes left, not the last ones in order";
			break;
		}
		case kSignalRead: {
			const std::vector<uint32_t> rest = readSignals(fd);
			bool inOrder = true;
			for (size_t i = 0; i < rest.size(); i++)
				inOrder = inOrder && rest[i] == firedLast_ - rest.size() + 1 + i;
			EXPECT_TRUE(inOrder) << rest.size() << " events left, not the last ones in order";
			break;
		}
		case kFirmware: {
			const int other = openNode(node + 1, O_RDWR);
			ASSERT_GE(other, 0);
			uint32_t total = 0;
			ASSERT_EQ(ZTSimFlashPeek(node, nullptr, 0, &total), 0);
			const uint32_t a = dynamic(fd).switchSetting, b = dynamic(other).switchSetting;
			const bool written = total == kFirmwareBytes;
			EXPECT_EQ(a, written ? 1u : 0xFFFFFFFFu) << "flash bytes " << total;
			EXPECT_EQ(b, written ? 1u : 0xFFFFFFFFu) << "flash bytes " << total;
			EXPECT_EQ(dynamic(fd).setupLevel, written ? 5u : 4u);
			ZTdevice().close(other);
			break;
		}
		case kLastClose: {
			EXPECT_NE(dynamic(fd).stateWord & kZTstateMask, 4u) << "the acquisition still runs";
			tZTbufferSetup s{2, 8, 1, 256, 64, 0, 0, 7, 0};
			EXPECT_EQ(request(fd, ZT_SET_DMA_FRAME_COUNT, &s), 0);
			break;
		}
		}
		ZTdevice().close(fd);
	}

	int32_t counterBefore_ = 0;
	uint32_t firedLast_ = 0; // since the reset

};

TEST_P(ChangeKills, TheNextProcessFindsTheChangeDoneOrNotBegun)
{
	bool passedAll = false;
	for (unsigned step = 1; step <= kMaxSteps && !passedAll && !HasFailure(); step++) {
		prepare();
		ASSERT_FALSE(HasFatalFailure());
		const pid_t victim = fork();
		ASSERT_GE(victim, 0);
		if (victim == 0)
			change(step);
		int status = 0;
		ASSERT_EQ(waitpid(victim, &status, 0), victim);
		if (WIFEXITED(status)) {
			ASSERT_EQ(WEXITSTATUS(status), 0) << "the victim could not make its change";
			passedAll = true; // no point left to die at: the change was whole
		}
		expectWhole(step);
	}
	EXPECT_TRUE(passedAll || HasFailure()) << "a victim died at each of " << kMaxSteps << " points";
}

INSTANTIATE_TEST_SUITE_P(EveryChange, ChangeKills, ::testing::ValuesIn(kChanges),
                         [](const auto &info) { return std::string(info.param.name); });

// Stores of many bytes, killed at random moments (most often inside the copy of the bytes): the
// memory holds one store's bytes whole, never the first part of one and the rest of another.
enum tStoreKind { kDescriptor, kDualPort };
struct tStoreCase {
	const char *name;
	tStoreKind kind;
	unsigned node;
};
const tStoreCase kStores[] = {{"DescriptorSlot", kDescriptor, 0}, {"DualPortMemory", kDualPort, 2}};

constexpr int kStoreRounds = 100;
constexpr unsigned kKillWithinUs = 3000;
constexpr uint32_t kDPMWordsUsed = 1024;

class StoreKills : public cZTsimTest, public ::testing::WithParamInterface<tStoreCase>
{
protected:
	// Stores the bytes of `fill` (a descriptor block, or every word of the dual-port memory).
	int put(int fd, uint8_t fill)
	{
		std::vector<uint8_t> bytes(GetParam().kind == kDescriptor ? kZTdescBlockSize
		                                                           : kDPMWordsUsed * 4,
		                           fill);
		if (GetParam().kind == kDescriptor) {
			tZTreqDescSet r{kSlot, 0, uint64_t(uintptr_t(bytes.data())), kZTdescBlockSize, 0};
			return request(fd, ZT_DESC_SET, &r);
		}
		tZTreqDPM r{};
		r.writeCount = kDPMWordsUsed;
		r.writeData = uint64_t(uintptr_t(bytes.data()));
		return request(fd, ZT_DPM_IO, &r);
	}
	std::vector<uint8_t> get(int fd)
	{
		if (GetParam().kind == kDescriptor) {
			std::vector<uint8_t> block(kZTdescBlockSize);
			tZTreqDescGet r{kSlot, 0, uint64_t(uintptr_t(block.data())), kZTdescBlockSize, 0};
			EXPECT_EQ(request(fd, ZT_DESC_GET, &r), 0);
			return block;
		}
		std::vector<uint8_t> words(kDPMWordsUsed * 4);
		tZTreqDPM r{};
		r.readCount = kDPMWordsUsed;
		r.readData = uint64_t(uintptr_t(words.data()));
		EXPECT_EQ(request(fd, ZT_DPM_IO, &r), 0);
		return words;
	}
};

TEST_P(StoreKills, AStoreKilledAnywhereLeavesOneStoresBytesWhole)
{
	const unsigned node = GetParam().node;
	const int fd = openNode(node, O_RDWR);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(put(fd, kOld), 0);
	const unsigned seed = 80; // fixed: a failure shows again
	SCOPED_TRACE("seed " + std::to_string(seed));
	std::mt19937 random(seed);
	for (int round = 0; round < kStoreRounds && !HasFailure(); round++) {
		const long pauseUs = long(random() % kKillWithinUs);
		const pid_t victim = fork();
		ASSERT_GE(victim, 0);
		if (victim == 0) {
			const int mine = openNode(node, O_RDWR);
			for (uint64_t i = 0;; i++)
				put(mine, i % 2 ? kOld : kNew);
		}
		const timespec pause{0, pauseUs * 1000};
		nanosleep(&pause, nullptr);
		kill(victim, SIGKILL);
		ASSERT_EQ(waitpid(victim, nullptr, 0), victim);
		const std::vector<uint8_t> bytes = get(fd);
		size_t first = 0;
		while (first < bytes.size() && bytes[first] == bytes[0])
			first++;
		EXPECT_EQ(first, bytes.size()) << "round " << round << ": byte " << first << " is "
		                               << int(bytes[first]) << ", byte 0 " << int(bytes[0]);
	}
	ZTdevice().close(fd);
}

INSTANTIATE_TEST_SUITE_P(ManyBytes, StoreKills, ::testing::ValuesIn(kStores),
                         [](const auto &info) { return std::string(info.param.name); });


// A flash erases a sector whole once the command reached it, whatever happens to the process that
// gave it: a process killed at a random moment of a loop of erases leaves the sector erased, or
// as it was, never erased at its start and not at its end.
enum tFlashKind { kOrvikFlash, kHollisFlash };
struct tFlashCase {
	const char *name;
	tFlashKind kind;
	unsigned node;
};
const tFlashCase kFlashes[] = {{"OrvikSerialFlash", kOrvikFlash, 8}, {"HollisNorFlash", kHollisFlash, 6}};

constexpr int kEraseRounds = 100;
constexpr uint32_t kOrvikSector = 0x100000, kOrvikSectorBytes = 0x10000;
constexpr uint32_t kNorSector = 0x10000, kNorSectorWords = 0x10000;

class FlashKills : public cZTsimTest, public ::testing::WithParamInterface<tFlashCase>
{
protected:
	void write(int fd, uint32_t reg, uint32_t value)
	{
		tZTreqRegWrite w{reg, value, 0xFFFFFFFFu};
		request(fd, ZT_REGISTER_WRITE, &w);
	}
	uint32_t read(int fd, uint32_t reg)
	{
		tZTreqRegRead r{reg, 0};
		request(fd, ZT_REGISTER_READ, &r);
		return r.value;
	}
	// The first and the last word or byte of the sector: programmed (0) or erased (all ones).
	void mark(bool first, bool last)
	{
		const unsigned node = GetParam().node;
		if (GetParam().kind == kOrvikFlash) {
			const uint8_t zero = 0;
			if (first)
				ZTSimOrvikFlashPoke(node, kOrvikSector, &zero, 1);
			if (last)
				ZTSimOrvikFlashPoke(node, kOrvikSector + kOrvikSectorBytes - 1, &zero, 1);
		} else {
			const uint16_t zero = 0;
			if (first)
				ZTSimNorFlashPoke(node, kNorSector, &zero, 1);
			if (last)
				ZTSimNorFlashPoke(node, kNorSector + kNorSectorWords - 1, &zero, 1);
		}
	}
	// Whether the first and the last of the sector read erased.
	std::pair<bool, bool> erased()
	{
		const unsigned node = GetParam().node;
		if (GetParam().kind == kOrvikFlash) {
			uint8_t a = 0, b = 0;
			EXPECT_EQ(ZTSimOrvikFlashPeek(node, kOrvikSector, &a, 1), 0);
			EXPECT_EQ(ZTSimOrvikFlashPeek(node, kOrvikSector + kOrvikSectorBytes - 1, &b, 1), 0);
			return {a == 0xFF, b == 0xFF};
		}
		uint16_t a = 0, b = 0;
		EXPECT_EQ(ZTSimNorFlashPeek(node, kNorSector, &a, 1), 0);
		EXPECT_EQ(ZTSimNorFlashPeek(node, kNorSector + kNorSectorWords - 1, &b, 1), 0);
		return {a == 0xFFFF, b == 0xFFFF};
	}
	// One erase of the sector by register requests, and the reads until the flash is free.
	void erase(int fd)
	{
		if (GetParam().kind == kOrvikFlash) {
			write(fd, 457, kOrvikSector);
			write(fd, 456, kZTflashGuardCode | (1u << 13));
			for (int i = 0; i < 100 && (read(fd, 456) & (1u << 31)); i++) {
			}
			return;
		}
		constexpr uint32_t kCE = 1u << 29, kOE = 1u << 30, kWE = 1u << 31;
		const uint32_t cycles[][2] = {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80},
		                              {0x555, 0xAA}, {0x2AA, 0x55}, {kNorSector, 0x30}};
		for (const auto &c : cycles) {
			write(fd, 500, c[1]);
			write(fd, 501, c[0] | kCE);
			write(fd, 501, c[0] | kCE | kWE);
			write(fd, 501, c[0] | kCE);
		}
		write(fd, 501, kNorSector | kCE | kOE);
		for (int i = 0; i < 100 && (read(fd, 500) & 0xFFFF) != 0xFFFF; i++) {
		}
	}
};

TEST_P(FlashKills, AnEraseKilledAnywhereLeavesTheSectorErasedOrAsItWas)
{
	const unsigned node = GetParam().node;
	const unsigned seed = 80; // fixed: a failure shows again
	SCOPED_TRACE("seed " + std::to_string(seed));
	std::mt19937 random(seed);
	for (int round = 0; round < kEraseRounds && !HasFailure(); round++) {
		const long pauseUs = long(random() % kKillWithinUs);
		const pid_t victim = fork();
		ASSERT_GE(victim, 0);
		if (victim == 0) {
			const int fd = openNode(node, O_RDWR);
			for (;;) {
				// The first mark before the last: a death between them leaves only the first.
				mark(true, false);
				mark(false, true);
				erase(fd);
			}
		}
		const timespec pause{0, pauseUs * 1000};
		nanosleep(&pause, nullptr);
		kill(victim, SIGKILL);
		ASSERT_EQ(waitpid(victim, nullptr, 0), victim);
		const auto [first, last] = erased();
		EXPECT_FALSE(first && !last) << "round " << round << ": an erase cut short";
	}
}

INSTANTIATE_TEST_SUITE_P(EveryFlash, FlashKills, ::testing::ValuesIn(kFlashes),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
