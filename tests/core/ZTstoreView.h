// Reads the fake driver's descriptor store back as lists, apart from the library's reader.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "ZTfakeDevice.h"
#include "board/core/ZTciLibBase.h"

struct tStoredList {
	std::unique_ptr<tCItypedData> block;
	explicit operator bool() const { return bool(block); }
	const tCItdpEntry *Find(const char *name) const { return block ? cZTVFG::FindInTDP(block.get(), name) : nullptr; }
	std::string Text(const char *name) const
	{
		const tCItdpEntry *e = Find(name);
		return e && e->type == kCItdpStrz ? static_cast<const char *>(e->value) : "<missing>";
	}
	long U32(const char *name) const
	{
		const tCItdpEntry *e = Find(name);
		tCIU32 v = 0;
		if (!e || e->type != kCItdpU32)
			return -1;
		std::memcpy(&v, e->value, sizeof v);
		return long(v);
	}
	int Rows() const
	{
		int n = 0;
		while (block && n < kCItdpRows && block->entry[n].name)
			++n;
		return n;
	}
};

// The list the fake holds in slot, converted from the driver's offset form; empty when none.
inline tStoredList ZTstoredList(const tFakeDevice &dev, uint32_t slot)
{
	tStoredList out;
	auto it = dev.descriptors.find(slot);
	if (it == dev.descriptors.end())
		return out;
	out.block = std::make_unique<tCItypedData>();
	std::memcpy(out.block.get(), it->second.data(), sizeof(tCItypedData));
	cZTVFG::TDPtoPtr(out.block.get());
	return out;
}
