// Data compressed as a server sends it, for the tests of compressed answers.
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace vorla::test {

// `data` compressed with these zlib window bits: 31 gzip, 15 zlib, -15 raw deflate.
inline QByteArray compressed(const QByteArray &data, int windowBits = 31)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace vorla::test
