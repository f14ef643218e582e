// The library's own tables: boards with their trees, open devices, open nodes. Handles given out
// are numbers from these tables, never addresses, so a closed or foreign handle is only a
// number that no table holds, and a closed one is never given out again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ZTGTLTree.h"

namespace ztgtl
{

// The one lock of the library: entries and test controls hold it for the whole call.
std::mutex &libraryLock();

class cRegistry
{
public:
	static cRegistry &get();

	// Where a board's first device takes its tree: the camera's own XML, read before the
	// library lock is taken (`read` false: it could not be, and `why` says why).
	struct tCameraSource {
		bool read = false;
		std::string text, why;
		tPort port;
	};
	// A new device on the tree of board `board`, opened through the board library's
	// `handle`. The board's first open device reads the tree (values are kept while the tree
	// file stays the same); the others share it. Without a tree file named, a CoaXPress
	// board's first device takes `camera`. `why` says why no device opens, or which nodes the
	// tree refused.
	ZTGTLUtilStatus openDevice(uint32_t board, ZTGTLUtilBd handle, bool coaXPress,
	                           const tCameraSource *camera, uint64_t &device, std::string &why);
	// Whether the board has an open device, whose tree a new one shares.
	bool boardInUse(uint32_t board) const;
	// Closes the device and its nodes.
	ZTGTLUtilStatus closeDevice(uint64_t device);
	// nullptr for a handle that is not an open device.
	tTree *deviceTree(uint64_t device);

	// Opens a node of the device; a node open already keeps its handle.
	ZTGTLUtilStatus openNode(uint64_t device, std::string_view name, uint64_t &node);
	ZTGTLUtilStatus closeNode(uint64_t node);
	// The tree and node of an open node handle; false for any other handle. The tree's
	// camera is reached through the board handle of the node's own device from now on.
	bool findNode(uint64_t node, tTree *&tree, tNode *&found);

	// Drops the trees, with their values, of boards without an open device.
	void forgetIdleBoards();

private:
	struct tBoard {
		std::shared_ptr<tTree> tree;
		unsigned devices = 0;
	};
	struct tDevice {
		uint32_t board;
		std::shared_ptr<tTree> tree;
		std::map<size_t, uint64_t> nodes; // node index -> handle
		// The camera through this device's own board handle (closed for a tree file): a
		// device never reaches the camera through another device's board object, which that
		// device's caller may be using, or may have closed.
		tPort port;
	};
	struct tNodeHandle {
		uint64_t device;
		size_t node;
	};

	uint64_t newHandle() { return mNext += 0x10; }
	// A new device on the board's tree; `why` gets the faults of its nodes, if any.
	ZTGTLUtilStatus addDevice(uint32_t board, ZTGTLUtilBd handle, tBoard &b, uint64_t &device,
	                          std::string &why);

	std::map<uint32_t, tBoard> mBoards;
	std::unordered_map<uint64_t, tDevice> mDevices;
	std::unordered_map<uint64_t, tNodeHandle> mNodes;
	uint64_t mNext = 0x5A470000;
};

} // namespace ztgtl
