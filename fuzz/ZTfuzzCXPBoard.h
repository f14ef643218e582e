// A Hollis board over a fake driver for the CoaXPress targets: registers are plain storage,
// except for host link 0's control channel and event FIFO, which the target feeds; sleeps and
// time-outs pass at once on a clock of its own.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "base/ZTclock.h"
#include "board/core/ZTdeviceSeam.h"
#include "board/core/ZTdriverRequests.h"
#include "board/cxp/ZTciLibHlsCXP.h"

// The board object with what the targets set of the control channel.
class cZTfuzzHollis : public cZTVFGHlsCXP
{
public:
	cZTfuzzHollis()
	    : cZTVFG(0, 1), cZTVFGDMAQ2(0, 1), cZTVFGIO2(0, 1), cZTVFGCXP1(0, 1), cZTVFGGn2(0, 1),
	      cZTVFGAAAA(0, 1), cZTVFGHlsCXP(0, 1)
	{
		nakedIO = 1; // link 0 is host link 0: no master-link discovery
		usualInit = 0;
		controlPacketSizeSetting = 64;
		streamPacketSizeSetting = 2048;
	}
};

// The fake driver and clock; one per process, installed by the first use.
class cZTfuzzCXPDriver
{
public:
	static cZTfuzzCXPDriver &get()
	{
		static cZTfuzzCXPDriver driver;
		return driver;
	}

	// The board, built once over the fake driver.
	cZTfuzzHollis &board()
	{
		if (!mBoard) {
			mBoard = new cZTfuzzHollis;
			const tRegFieldStruct *table = mBoard->GetRegFieldStruct();
			mEventCount = table[mBoard->FieldNdxFromStr("F_0_EVENT_WORD_CNT")];
			mEventData = table[mBoard->FieldNdxFromStr("F_0_EVENT_DATA")];
		}
		return *mBoard;
	}

	// A new input: CoaXPress 2.0 or not, the answers each sent packet brings into the receive
	// FIFO, and the words of the event FIFO.
	void start(bool version2, std::vector<std::vector<uint32_t>> answers,
	           std::vector<uint32_t> events)
	{
		mRegisters.clear();
		mRegisters[kCxpVer] = version2 ? 0x20000u : 0x10001u;
		mRegisters[kSerdes] = 1u << 30;
		mAnswers.assign(answers.begin(), answers.end());
		mEvents.assign(events.begin(), events.end());
		mRcv.clear();
		mSent = 0;
	}

private:
	// Host link 0's control-channel registers.
	static constexpr uint32_t kSendCount = 108, kSendData = 109, kRcvCount = 110, kRcvData = 111,
	                          kCxpVer = 119, kSerdes = 127;

	cZTfuzzCXPDriver()
	{
		ZTinstallDeviceSeam(&kSeam);
		ZTclock::install(&kClock);
	}

	uint32_t read(uint32_t reg)
	{
		uint32_t value = mRegisters[reg];
		if (reg == kSendCount)
			value = (value & 0xFFFFu) | mSent << 16;
		if (reg == kRcvCount)
			value = (value & 0xFFFFu) | uint32_t(std::min<size_t>(mRcv.size(), 0xFFFF)) << 16;
		if (reg == kRcvData)
			value = take(mRcv);
		if (reg == mEventCount.reg) {
			const uint32_t mask = fieldMask(mEventCount);
			value = (value & ~mask) |
			        ((uint32_t(std::min<size_t>(mEvents.size(), 0xFFFF)) << mEventCount.lowBit) &
			         mask);
		}
		if (reg == mEventData.reg)
			value = take(mEvents) << mEventData.lowBit;
		return value;
	}

	void write(uint32_t reg, uint32_t value, uint32_t mask)
	{
		if (reg == kSendData) {
			++mSent;
			return;
		}
		if (reg == kSendCount && (value & mask & 1u))
			mSent = 0;
		if (reg == kSendCount && (value & mask & 2u)) {
			mSent = 0;
			if (!mAnswers.empty()) {
				mRcv.insert(mRcv.end(), mAnswers.front().begin(), mAnswers.front().end());
				mAnswers.pop_front();
			}
		}
		if (reg == kRcvCount && (value & mask & 1u))
			mRcv.clear();
		uint32_t &stored = mRegisters[reg];
		stored = (stored & ~mask) | (value & mask);
	}

	static uint32_t take(std::deque<uint32_t> &fifo)
	{
		if (fifo.empty())
			return 0;
		const uint32_t word = fifo.front();
		fifo.pop_front();
		return word;
	}
	static uint32_t fieldMask(const tRegFieldStruct &f)
	{
		return f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u) << f.lowBit;
	}

	static int open(const char *, int) { return kFd; }
	static int close(int) { return 0; }
	static int ioctl(int fd, unsigned long request, void *record)
	{
		if (fd != kFd || !record) {
			errno = EBADF;
			return -1;
		}
		cZTfuzzCXPDriver &d = get();
		switch (uint32_t(request)) {
		case ZT_VIDIOC_QUERYCAP: {
			auto *cap = static_cast<tZTcapability *>(record);
			std::memcpy(cap->driver, kZTdriverName, sizeof kZTdriverName);
			cap->version = kZTdriverIfaceVersion;
			return 0;
		}
		case ZT_GET_STATUS_STATIC: {
			auto *s = static_cast<tZTstatusStatic *>(record);
			*s = {};
			s->boardType = 4;
			s->pciDeviceId = 0x7000;
			s->isMaster = 1;
			s->registerCount = 2048;
			s->mappingUnit = 4096;
			return 0;
		}
		case ZT_REGISTER_READ: {
			auto *r = static_cast<tZTreqRegRead *>(record);
			r->value = d.read(r->reg);
			return 0;
		}
		case ZT_REGISTER_WRITE: {
			const auto *w = static_cast<const tZTreqRegWrite *>(record);
			d.write(w->reg, w->value, w->mask);
			return 0;
		}
		case ZT_DESC_GET:
			errno = EBUSY; // an empty store
			return -1;
		default:
			// Every other request's record is the library's own zeroed one.
			return 0;
		}
	}
	static void *mmap(void *, size_t, int, int, int, off_t)
	{
		errno = ENODEV;
		return reinterpret_cast<void *>(-1);
	}
	static int munmap(void *, size_t) { return 0; }
	static int poll(struct pollfd *, nfds_t, int) { return 0; }

	static double realtime() { return 1.7e9 + double(get().mNowNs) / 1e9; }
	static uint64_t monotonic() { return get().mNowNs; }
	static void sleep(uint64_t us) { get().mNowNs += us * 1000u + 1; }

	static constexpr int kFd = 77;
	static constexpr tZTdeviceSeam kSeam = {open, close, ioctl, mmap, munmap, poll};
	static constexpr tZTclockSource kClock = {realtime, monotonic, sleep};

	cZTfuzzHollis *mBoard = nullptr;
	// Unresolved until the board is built: no register matches.
	tRegFieldStruct mEventCount{-1, 0xFFFFFFFFu, 0, 0, nullptr}, mEventData = mEventCount;
	std::map<uint32_t, uint32_t> mRegisters;
	std::deque<std::vector<uint32_t>> mAnswers;
	std::deque<uint32_t> mRcv, mEvents;
	uint32_t mSent = 0;
	uint64_t mNowNs = 0;
};
