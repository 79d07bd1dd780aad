// The EnvelopedData half of the PKCS#7 document: encryption for the recipients' RSA keys,
// recipient listing and decryption with a key the caller recovered.
#include <algorithm>
#include <cstring>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/cip/cipher.h"
#include "tender/libs/doc/p7.h"
#include "tender/libs/doc/p7_schema.h"
#include "tender/libs/util/base64.h"
#include "tender/libs/util/caught.h"

namespace pelmo {
namespace {

// Streams both directions so that neither content nor ciphertext has to sit in memory whole.
// Encryption makes a fresh content key, wraps it once per recipient, builds and loads a DER
// skeleton, then swaps the empty ciphertext node's input for one that encrypts while the tree is
// being written. Decryption runs the other way: ciphertext segments are pushed through a callback
// that decrypts whole blocks and keeps the last one back for the padding check. Both share the
// content encryption algorithm, the IV and the encrypted content node held by the document, so
// these must be in place before decryption starts.
const OIDVector kDesEde3Cbc = OIDVector::fromDotted("1.2.840.113549.3.7");
const OIDVector kEnvelopedData = OIDVector::fromDotted("1.2.840.113549.1.7.3");
const OIDVector kRsaEncryption = OIDVector::fromDotted("1.2.840.113549.1.1.1");
constexpr unsigned kChunk = 65536;

// Owns a cipher handle.
struct Cipher {
  CipherHandle h{nullptr, nullptr};
  explicit Cipher(CipherHandle handle) : h(handle) {}
  // The destructor destroys the handle's object, so a copy would lead to a second destroy of the
  // same object.
  Cipher(const Cipher&) = delete;
  ~Cipher() {
    if (h.object) h.functions->destroy(h.object);
  }
  // Must be tested before info, key or process, which go through the function table unchecked. In
  // this file info(2) serves as the key length and info(3) as the block length, both in octets.
  bool ok() const { return h.object != nullptr; }
  int info(int what) const { return h.functions->info(h.object, what); }
  // Success is nonzero here, while the certificate functions below return 0 for success. The IV
  // goes in without a length, so the caller has to make sure that it is one block long.
  bool key(const ByteString& k, const ByteString& iv) const {
    return h.functions->setKeyWithIV(h.object, k.data(), static_cast<int>(k.size()), iv.data()) != 0;
  }
  void process(unsigned char* data, std::size_t n) const { h.functions->process(h.object, data, static_cast<int>(n)); }
};

// The ciphertext of an input with PKCS#7 padding, produced as it is read (front to back), so
// the document is written without holding the content or its ciphertext.
class EncryptingInput final : public SeekableInput {
 public:
  EncryptingInput(PelmoInput_C input, const OIDVector& algorithm, ByteString key, ByteString iv, ProgressHandle progress)
      : m_source(input), m_cipher(createCipher(algorithm, 0)), m_key(std::move(key)), m_iv(std::move(iv)),
        m_progress(progress) {
    if (!m_cipher.ok()) throw ASNException("convEncryptedContentInfo : can't init decoder");
    m_block = static_cast<unsigned>(m_cipher.info(3));
    m_plainSize = m_source.size();
    // Padding is always added, even to content that already fills its last block. With 8-octet
    // blocks, 20 octets give (20 / 8 + 1) * 8 = 24 and 16 octets also give 24. The size has to be
    // exact, because the ciphertext's length is set from it before anything is encrypted.
    m_size = (m_plainSize / m_block + 1) * m_block;
    restart();
  }
  ~EncryptingInput() override { wipe(m_key.data(), m_key.size()); }
  unsigned size() const override { return m_size; }
  unsigned read(unsigned offset, void* destination, unsigned length) const override {
    // This bound also keeps the loop below from asking for a refill after the padded chunk, since
    // m_size is the total that the refills produce.
    if (offset >= m_size) return 0;
    length = std::min(length, m_size - offset);
    if (!destination) return length;
    // CBC chaining runs forward only, so any step back encrypts again from the first octet, even
    // if the wanted octets are still in the buffer.
    if (offset < m_produced) restart();
    unsigned char* out = static_cast<unsigned char*>(destination);
    unsigned done = 0;
    while (done < length) {
      if (m_at == m_buffer.size()) refill();
      const unsigned n = std::min<unsigned>(length - done, static_cast<unsigned>(m_buffer.size() - m_at));
      if (m_produced >= offset) {
        std::memcpy(out + done, m_buffer.data() + m_at, n);
        done += n;
      } else {
        // Skips forward to the offset asked (never needed by the writer, which reads in order).
        const unsigned skip = std::min<unsigned>(n, offset - m_produced);
        m_at += skip;
        m_produced += skip;
        continue;
      }
      m_at += n;
      m_produced += n;
    }
    return done;
  }

 private:
  // Setting key and IV again puts the chain back to its start, so a second pass gives the same
  // ciphertext. The emptied buffer with m_at at 0 makes the next read refill. The members are
  // mutable because read is const yet moves this one shared position, so two readers can't
  // interleave on one object.
  void restart() const {
    if (!m_cipher.key(m_key, m_iv)) throw ASNException("CipherFunc::setKeyWithIV fails");
    m_read = 0;
    m_produced = 0;
    m_buffer.clear();
    m_at = 0;
  }
  void refill() const {
    // kChunk has to stay a multiple of the block length: only the last chunk is padded, and the
    // others go to the cipher as they are. At 8 octets a block, a full chunk is 8192 blocks.
    const unsigned want = std::min(kChunk, m_plainSize - m_read);
    m_buffer.assign(want, 0);
    if (want && m_source.read(m_read, m_buffer.data(), want) != want) throw ASNException("short read of the content");
    // Reports the plaintext octets read before this chunk, so the first step says 0 and the full
    // size is never reported here.
    if (m_progress.functions && m_progress.functions->step) m_progress.functions->step(m_progress.context, m_read);
    m_read += want;
    if (m_read == m_plainSize) {
      // Between 1 and m_block: 20 octets with 8-octet blocks get four octets of value 4, and 16
      // octets get eight of value 8. This agrees with the size computed in the constructor.
      const unsigned pad = m_block - (m_plainSize % m_block);
      m_buffer.insert(m_buffer.end(), pad, static_cast<unsigned char>(pad));
    }
    m_cipher.process(m_buffer.data(), m_buffer.size());
    m_at = 0;
  }

  InputAdapter m_source;
  Cipher m_cipher;
  ByteString m_key, m_iv;
  ProgressHandle m_progress;
  unsigned m_block = 8, m_plainSize = 0, m_size = 0;
  mutable unsigned m_read = 0, m_produced = 0;
  mutable std::vector<unsigned char> m_buffer;
  mutable std::size_t m_at = 0;
};

// A buffer without data turns into an empty string, which recipientInfo treats as a missing field.
ByteString bufferBytes(PelmoBuffer_C b) { return b.data ? ByteString(b.data, b.length) : ByteString(); }

// RSAES-PKCS1-v1_5 (RFC 8017 7.2.1) of the key for one recipient; the RSA step is the
// certificate's.
ByteString transportKey(CertHandle cert, const ByteString& key) {
  const CertFunctions* f = cert.functions;
  if (!f || !f->getPublicKey || !f->applyPublicKey) throw ASNException("P7::encrypt : recipient without RSA key");
  ByteString modulus, exponent;
  if (f->getPublicKey(cert.object, byteStringSink(modulus), byteStringSink(exponent)) != 0)
    throw ASNException("P7::encrypt : recipient without RSA key");
  // k is the modulus length without leading zeros, such as the sign octet of a DER INTEGER: 257
  // octets starting with one 00 give k = 256. An empty or all-zero modulus gives 0 and is refused
  // by the check below.
  std::size_t k = modulus.size();
  for (std::size_t i = 0; i < modulus.size() && modulus[i] == 0; ++i) --k;
  // At least eight random octets, as the scheme demands; shorter moduli are refused.
  if (k < key.size() + 11) throw ASNException("P7::encrypt : modulus too short");
  ByteString block;
  block.resize(k);
  block[0] = 0;
  block[1] = 2;
  // The block is 00 02, the padding, 00, then the key. For k = 256 and a 24-octet key the padding
  // takes 256 - 24 - 3 = 229 octets; the smallest modulus let through leaves exactly 8.
  const std::size_t padLength = k - key.size() - 3;
  std::size_t filled = 0;
  while (filled < padLength) {
    unsigned char random[64];
    if (CipherRandom::fill(random, sizeof random) != 0) throw ASNException("P7::encrypt : no random");
    // Zero octets are dropped, because the first zero after the 02 marks where the padding ends.
    // The outer loop draws more random octets until the padding is full.
    for (unsigned char c : random)
      if (c && filled < padLength) block[2 + filled++] = c;
    wipe(random, sizeof random);
  }
  block[2 + padLength] = 0;
  std::memcpy(block.data() + 3 + padLength, key.data(), key.size());
  ByteString encrypted;
  const int rc = f->applyPublicKey(cert.object, byteStringSink(encrypted), block.data(), static_cast<unsigned>(block.size()));
  // The block holds the content key in clear, so it is wiped before the result is looked at and a
  // failure can throw.
  wipe(block.data(), block.size());
  if (rc != 0 || encrypted.empty()) throw ASNException("P7::encrypt : key transport failed");
  return encrypted;
}

ByteString recipientInfo(CertHandle cert, const ByteString& encryptedKey) {
  const CertFunctions* f = cert.functions;
  const ByteString issuer = f && f->getBuffer ? bufferBytes(f->getBuffer(cert.object, 13)) : ByteString();
  const ByteString serial = f && f->getBuffer ? bufferBytes(f->getBuffer(cert.object, 9)) : ByteString();
  if (issuer.empty() || serial.empty()) throw ASNException("P7::encrypt : can't create RecipientInfo");
  ByteString oid;
  kRsaEncryption.encode(oid);
  // Version 0 as an INTEGER. The explicit length is needed because the literal contains a zero
  // octet, at which a C string would end.
  ByteString body("\x02\x01\x00", 3);
  // The issuer goes in as it comes, already an encoded Name, while the serial is bare content
  // octets and gets its INTEGER header here.
  body += doc::derElement(0x30, issuer + doc::derElement(0x02, serial));
  body += doc::derElement(0x30, doc::derElement(0x06, oid) + ByteString("\x05\x00", 2));
  body += doc::derElement(0x04, encryptedKey);
  return doc::derElement(0x30, body);
}

}  // namespace

bool P7::encrypt(PelmoOutput_C sink, PelmoInput_C input, PelmoOid_C innerType, ProgressHandle progress) {
  // Declared outside the try block so that the handler can still wipe it.
  ByteString key;
  try {
    InputAdapter probe(input);
    const unsigned total = probe.size();
    if (total == 0 || innerType.count > 19) return false;
    // Only DES-EDE3 is written: the factory has no other encrypting cipher.
    contentEncryptionAlgorithm = kDesEde3Cbc;
    Cipher cipher(createCipher(contentEncryptionAlgorithm, 0));
    if (!cipher.ok()) return false;
    // A fresh IV and key for every document: a repeated IV under CBC tells which documents start
    // alike.
    contentEncryptionIV.resize(static_cast<std::size_t>(cipher.info(3)));
    key.resize(static_cast<std::size_t>(cipher.info(2)));
    if (CipherRandom::fill(contentEncryptionIV.data(), contentEncryptionIV.size()) != 0 ||
        CipherRandom::fill(key.data(), key.size()) != 0)
      return false;

    ByteString recipientInfos;
    // All recipients get the same content key, each under their own RSA key. One unusable
    // certificate throws and fails the whole call before anything reaches the sink.
    for (const CertHandle& cert : recipients) recipientInfos += recipientInfo(cert, transportKey(cert, key));

    ByteString algorithm, inner, envelopedOid;
    contentEncryptionAlgorithm.encode(algorithm);
    OIDVector(innerType.components, innerType.count).encode(inner);
    kEnvelopedData.encode(envelopedOid);
    // The skeleton with an empty placeholder for the ciphertext; the placeholder's node then gets
    // the encrypting input and its length.
    const ByteString encryptedContentInfo =
        doc::derElement(0x06, inner) +
        doc::derElement(0x30, doc::derElement(0x06, algorithm) + doc::derElement(0x04, contentEncryptionIV)) +
        ByteString("\x80\x00", 2);
    const ByteString envelope = ByteString("\x02\x01\x00", 3) + doc::derElement(0x31, recipientInfos) +
                                doc::derElement(0x30, encryptedContentInfo);
    const ByteString der =
        doc::derElement(0x30, doc::derElement(0x06, envelopedOid) + doc::derElement(0xA0, doc::derElement(0x30, envelope)));
    RefPtr<MemoryInput> skeleton(PELMO_NEW MemoryInput(der));
    // Cleared first, so that a node left from an earlier document can't pass for the one load is
    // expected to find in the skeleton.
    encryptedContentNode.reset();
    if (!load(makePelmoInput(skeleton.get())) || !encryptedContentNode) return false;
    RefPtr<EncryptingInput> ciphertext(PELMO_NEW EncryptingInput(input, contentEncryptionAlgorithm, key, contentEncryptionIV, progress));
    ASNItem& item = encryptedContentNode->content();
    item.setInput(ciphertext.get());
    // The placeholder's offset pointed into the skeleton, whereas the ciphertext starts at the
    // first octet of its own input.
    item.offset = 0;
    item.contentLength = static_cast<int32_t>(ciphertext->size());
    // The encrypting input works from its own copy of the key, which its destructor wipes.
    wipe(key.data(), key.size());
    if (progress.functions && progress.functions->begin) progress.functions->begin(progress.context, total);
    // The content is encrypted during this call, as the writer reads the node's input. A short
    // read or a cipher failure therefore surfaces here as an exception and ends in the handler.
    const bool written = documentNode->write(sink, true);
    if (progress.functions && progress.functions->end) progress.functions->end(progress.context);
    return written;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    wipe(key.data(), key.size());
    return false;
  }
}

void P7::queryRecipients(void* context, RecipientVisitorFn visitor) const {
  if (!recipientInfosNode || !visitor) return;
  for (ASNTree::Node* c = recipientInfosNode->firstChild(); c; c = c->nextSibling()) {
    // The try sits inside the loop, so a recipient that throws is noted and the rest are still
    // listed. One that can't be parsed is passed over.
    try {
      const ByteString der = doc::nodeBytes(*c);
      doc::RecipientValues v;
      if (!doc::readRecipientInfo(der, v)) continue;
      const ByteString serial = doc::minimalUnsigned(v.serial);
      // The record only points into der, v and serial, which end with this iteration. A visitor
      // has to copy whatever it wants to keep.
      RecipientRecord r{};
      r.version = v.version;
      r.issuer = {v.issuer.data(), static_cast<uint32_t>(v.issuer.size())};
      r.serialNumber = {serial.data(), static_cast<uint32_t>(serial.size())};
      r.keyEncryptionAlgorithm = {v.keyEncryptionAlgorithm.components(), v.keyEncryptionAlgorithm.size()};
      r.encryptedKey = {v.encryptedKey.data(), static_cast<uint32_t>(v.encryptedKey.size())};
      r.recipientInfo = {der.data(), static_cast<uint32_t>(der.size())};
      visitor(context, &r);
    } catch (...) {
      pelmo::NoteCaught(__func__);
    }
  }
}

bool P7::decrypt(PelmoOutput_C sink, const unsigned char* keyBegin, const unsigned char* keyEnd,
                 ProgressHandle progress) const {
  if (!encryptedContentNode || !keyBegin || keyEnd <= keyBegin) return false;
  try {
    Cipher cipher(createCipher(contentEncryptionAlgorithm, 1));
    if (!cipher.ok()) return false;
    const std::size_t d = static_cast<std::size_t>(cipher.info(2));
    const std::size_t block = static_cast<std::size_t>(cipher.info(3));
    // With a 24-octet key, a 256-octet RSA block is used from octet 232 on. Fewer octets than the
    // cipher wants are passed on as they are, and setKeyWithIV decides.
    const std::size_t given = static_cast<std::size_t>(keyEnd - keyBegin);
    // The bare key, or the whole decrypted RSA block whose last octets are the key.
    ByteString key(given >= d ? keyEnd - d : keyBegin, given >= d ? d : given);
    if (contentEncryptionIV.size() != block || !cipher.key(key, contentEncryptionIV)) {
      wipe(key.data(), key.size());
      return false;
    }
    wipe(key.data(), key.size());
    struct State {
      const Cipher* cipher;
      std::size_t block;
      PelmoOutput_C sink;
      ProgressHandle progress;
      std::vector<unsigned char> buffer;
      std::size_t processed = 0;
      unsigned done = 0;
    } state{&cipher, block, sink, progress, {}, 0, 0};
    state.buffer.reserve(kChunk + 2 * block);
    // Captures nothing, so that it converts to the plain function pointer the table needs;
    // everything it works on arrives through context.
    static const auto write = [](void* context, const char* data, int length) {
      auto* s = static_cast<State*>(context);
      if (length <= 0) return;
      if (s->progress.functions && s->progress.functions->step) s->progress.functions->step(s->progress.context, s->done);
      s->done += static_cast<unsigned>(length);
      s->buffer.insert(s->buffer.end(), data, data + length);
      const std::size_t pending = s->buffer.size() - s->processed;
      // Segments may end in mid-block. With 8-octet blocks and a first segment of 20, 16 octets
      // are decrypted, 8 are handed on and 12 stay: one clear block and 4 pending. A further 4
      // complete the next block, and again one clear block stays.
      const std::size_t whole = pending / s->block * s->block;
      if (whole) {
        s->cipher->process(s->buffer.data() + s->processed, whole);
        s->processed += whole;
      }
      // The last decrypted block stays: its padding is checked at the end.
      if (s->processed > s->block) {
        const std::size_t hand = s->processed - s->block;
        writeOutput(s->sink, s->buffer.data(), static_cast<int>(hand));
        s->buffer.erase(s->buffer.begin(), s->buffer.begin() + static_cast<std::ptrdiff_t>(hand));
        s->processed -= hand;
      }
    };
    static const void* const table[4] = {reinterpret_cast<const void*>(+write), nullptr, nullptr, nullptr};
    const unsigned total = static_cast<unsigned>(std::max(0, contentLengthOf(*encryptedContentNode)));
    if (progress.functions && progress.functions->begin) progress.functions->begin(progress.context, total);
    const bool streamed = doc::streamContent(*encryptedContentNode, {&state, table});
    // Exactly one decrypted block must be left. Empty ciphertext leaves none, and a length that
    // isn't a multiple of the block leaves extra octets, so both fail. Earlier blocks have reached
    // the sink by then, so output counts only when the result is true.
    bool good = streamed && state.processed == block && state.buffer.size() == block;
    if (good) {
      // PKCS#7 padding: N octets of value N, 1 <= N <= block; every one of them is checked.
      const unsigned char n = state.buffer[block - 1];
      good = n >= 1 && n <= block;
      for (std::size_t i = 0; good && i < n; ++i) good = state.buffer[block - 1 - i] == n;
      // A last block ending in 04 04 04 04 yields its first 4 octets; a block made up of padding
      // alone yields none.
      if (good) writeOutput(sink, state.buffer.data(), static_cast<int>(block - n));
    }
    wipe(state.buffer.data(), state.buffer.size());
    if (progress.functions && progress.functions->end) progress.functions->end(progress.context);
    return good;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

int P7::contentLengthOf(const ASNTree::Node& node) {
  // A node without children counts its own content; otherwise only the leaves count, so segment
  // headers are left out. Two segments of 1000 and 500 octets give 1500.
  if (!node.firstChild()) return node.content().contentLength;
  int total = 0;
  for (const ASNTree::Node* c = node.firstChild(); c; c = c->nextSibling()) total += contentLengthOf(*c);
  return total;
}

}  // namespace pelmo
