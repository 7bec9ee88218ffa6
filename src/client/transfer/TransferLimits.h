#pragma once

#include <QtGlobal>

namespace dravik {

// The limits both transfer cycles keep.
struct TransferLimits
{
    // Package size limits: up to the first a package is uploaded; up to the second it waits
    // for a later cycle; above it, it is never sent (nor fetched).
    static constexpr qint64 kSendLimit = 5242880;
    static constexpr qint64 kMaximumSize = 20971520;
    // Sent rows are marked, and received documents stored, in groups of at most this many
    // under one commit, or of those that came within this long.
    static constexpr qsizetype kMarkGroup = 32;
    static constexpr qint64 kMarkDelayMs = 500;
    // The send cycle keeps up to this many uploads, of up to about this many bytes, queued on
    // the transfer lane beyond the one going up, so that the lane goes on while a group is
    // marked sent: marking a row with attachments takes about as long as uploading it.
    static constexpr qsizetype kUploadsQueued = 32;
    static constexpr qint64 kUploadBytesQueued = 8 * 1024 * 1024;
    // The receive cycle keeps up to this many downloads on the lane, so that the next files
    // come down, and are opened on the workers, while the cycles' thread stores.
    static constexpr qsizetype kDownloadsQueued = 4;
    // Rows read and packages fetched ahead of their turn, for the package workers, hold at most
    // about this many bytes (one always goes, however large).
    static constexpr qint64 kBytesInFlight = 64 * 1024 * 1024;
    // A package smaller than this is built or opened on the cycles' thread itself: handing it
    // to a worker and waking the thread again cost more than the work.
    static constexpr qint64 kPooledSize = 64 * 1024;
    // What a received package may unpack to: a sender's attachments are enciphered, which
    // does not compress, and its text is hexadecimal, which compresses by half at most; a
    // package that would unpack to more is junk, refused before anything is written.
    static constexpr qint64 kUnpackedPerPackedByte = 4;
    static constexpr qint64 kUnpackedSlack = 1024 * 1024;
    // The receive cycle says this many of its refused files line by line, and the others by
    // their count: a flood of junk must not put lines before the window faster than its thread
    // shows them, which would leave the operator's stop waiting behind them.
    static constexpr int kRefusalsSaidInFull = 5;
};

} // namespace dravik
