// One batch run through the natives, as a Java batch application drives them: three documents
// prepared, signed by openssl cms over their data files, embedded; a missing prepared document
// reported to the listener. One line per observation on standard output; an exception a
// native left pending ends the run with "unexpected".
package qem.batch.core;

import java.util.ArrayList;
import java.util.List;

public class BatchRun {
  static class Listener {
    final List<String> reports = new ArrayList<>();

    public void signalError(int code, String text) {
      reports.add(code + ":" + text);
    }
  }

  static void sign(String dataFile, String cert, String key) throws Exception {
    Process p = new ProcessBuilder("openssl", "cms", "-sign", "-binary", "-nosmimecap", "-in", dataFile, "-outform",
        "DER", "-out", dataFile + ".p7s", "-signer", cert, "-inkey", key).inheritIO().start();
    if (p.waitFor() != 0) throw new IllegalStateException("openssl cms failed for " + dataFile);
  }

  public static void main(String[] args) throws Exception {
    String in = args[0], temp = args[1], out = args[2], cert = args[3], key = args[4];
    NativeInterface batch = new DerivedInterface();
    try {
      System.out.println("initialize " + batch.initialize(100));
      try {
        batch.initialize(99);
        System.out.println("mismatch no exception");
      } catch (Exception e) {
        System.out.println("mismatch " + e.getClass().getName() + ": " + e.getMessage());
      }
      batch.reset();
      System.out.println("verify " + batch.verifyBaseComponents());
      batch.setInputFileDir(in);
      batch.setTempFileDir(temp);
      batch.setOutputFileDir(out);
      batch.setSignatureVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE");
      batch.setSignatureVariable("SIGNERNAME", "Erika Mustermann");
      batch.setSignatureVariable("SIG_TEMPLATE_FILE", temp + "/none.cfg");
      String[] names = {"a.pdf", "b.pdf", "c.pdf", null, "never.pdf"};
      Listener prepared = new Listener();
      System.out.println("prepare " + batch.prepareDocuments(names, "", prepared) + " " + prepared.reports);
      for (String name : new String[] {"a.pdf", "b.pdf", "c.pdf"}) sign(temp + "/" + name + ".tmp", cert, key);
      Listener encoded = new Listener();
      System.out.println("encode " + batch.encodeDocuments(names, encoded) + " " + encoded.reports);
      Listener missing = new Listener();
      System.out.println("missing " + batch.encodeDocuments(new String[] {"gone.pdf"}, missing) + " "
          + missing.reports);
      System.out.println("one missing " + batch.encodeDocument("gone.pdf"));
      System.out.println("hex " + !batch.createHexFile(null).isEmpty() + " " + batch.createHexFile("x.pdf").isEmpty());
      System.out.println("token [" + batch.selectToken() + "]");
      System.out.println("sign " + batch.startSignature("list.txt", new byte[] {1, 2, 3}, false, 1) + " "
          + batch.startSignature(null, null, true, 1));
      System.out.println("adobe " + batch.getAdobePath());
      NativeInterface fresh = new NativeInterface();
      fresh.reset();
      System.out.println("fresh done");
    } catch (Throwable t) {
      System.out.println("unexpected " + t);
    }
  }
}
