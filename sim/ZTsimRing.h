// The ends of a queue kept in the shared state (a ring of N entries), so that a process that dies
// anywhere in a put or a take leaves a queue whose entries are all whole.
#pragma once

#include <cstdint>

namespace ZTsim
{

void stepPoint(); // where a kill test may end the process (ZTsimState.cpp)

// The entries put in and taken out since the queue was last emptied: an entry is in place before
// `in` counts it, and a take is one store of `out`, where a head and a length moved apart would
// show, between their two stores, one entry that is not there.
template <uint32_t N> struct tRingEnds {
	static_assert(N && (N & (N - 1)) == 0, "the counts wrap where the indices do");
	uint32_t in, out;

	uint32_t size() const { return in - out; }
	uint32_t first() const { return out % N; } // the oldest entry
	uint32_t at(uint32_t k) const { return (out + k) % N; }
	uint32_t next() const { return in % N; } // where the next entry goes
	void put() { __atomic_store_n(&in, in + 1, __ATOMIC_RELEASE); }
	void take()
	{
		stepPoint(); // the entry was read: a death here leaves it for the next reader
		__atomic_store_n(&out, out + 1, __ATOMIC_RELEASE);
	}
	void clear() { __atomic_store_n(&out, in, __ATOMIC_RELEASE); }
	// Keeps the oldest `count` entries.
	void keep(uint32_t count)
	{
		if (count < size())
			__atomic_store_n(&in, out + count, __ATOMIC_RELEASE);
	}
};

} // namespace ZTsim
