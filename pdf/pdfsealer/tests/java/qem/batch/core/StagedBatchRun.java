// A batch run on the staged road, as a Java batch application signs through the kernel: three
// documents prepared, their data files listed with their digests and signed by the kernel's
// batch job in one startSignature, then embedded. One line per observation on standard output;
// an exception a native left pending ends the run with "unexpected".
package qem.batch.core;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.Base64;

public class StagedBatchRun {
  // The SHA-256 DigestInfo's prefix: the list and its entries are shown by these digests.
  static final byte[] SHA256_INFO = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, (byte) 0x86, 0x48, 0x01, 0x65, 0x03,
      0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

  static String digestInfo(byte[] bytes) throws Exception {
    byte[] hash = MessageDigest.getInstance("SHA-256").digest(bytes);
    byte[] info = new byte[SHA256_INFO.length + hash.length];
    System.arraycopy(SHA256_INFO, 0, info, 0, SHA256_INFO.length);
    System.arraycopy(hash, 0, info, SHA256_INFO.length, hash.length);
    return Base64.getEncoder().encodeToString(info);
  }

  public static void main(String[] args) throws Exception {
    String in = args[0], temp = args[1], out = args[2];
    NativeInterface batch = new NativeInterface();
    try {
      System.out.println("initialize " + batch.initialize(100));
      batch.reset();
      batch.setInputFileDir(in);
      batch.setTempFileDir(temp);
      batch.setOutputFileDir(out);
      batch.setSignatureVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE");
      batch.setSignatureVariable("SIG_TEMPLATE_FILE", temp + "/none.cfg");
      System.out.println("token [" + batch.selectToken() + "]");
      String[] names = {"a.pdf", "b.pdf", "c.pdf"};
      BatchRun.Listener prepared = new BatchRun.Listener();
      System.out.println("prepare " + batch.prepareDocuments(names, "", prepared) + " " + prepared.reports);
      StringBuilder list = new StringBuilder();
      for (String name : names) {
        String data = temp + "/" + name + ".tmp";
        list.append(data).append(';').append(digestInfo(Files.readAllBytes(Paths.get(data)))).append("\r\n");
      }
      byte[] listBytes = list.toString().getBytes(StandardCharsets.UTF_8);
      String listFile = temp + "/batch.lst";
      Files.write(Paths.get(listFile), listBytes);
      byte[] shown = digestInfo(listBytes).getBytes(StandardCharsets.US_ASCII);
      System.out.println("sign " + Integer.toHexString(batch.startSignature(listFile, shown, true, 1)));
      BatchRun.Listener encoded = new BatchRun.Listener();
      System.out.println("encode " + batch.encodeDocuments(names, encoded) + " " + encoded.reports);
    } catch (Throwable t) {
      System.out.println("unexpected " + t);
    }
  }
}
