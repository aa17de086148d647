#include "core/runtime/base/QVByteCursor.h"

// Both byte orders are compiled once here, so a mistake in either shows in
// this library rather than in the first record that uses it.
template class CQVByteReaderT<std::endian::little>;
template class CQVByteReaderT<std::endian::big>;
template class CQVByteWriterT<std::endian::little>;
template class CQVByteWriterT<std::endian::big>;

static_assert(QVFourCC("YUY2") == 0x32595559u);
