// The Java side of pdfsealer's batch natives, as a batch application declares it.
package qem.batch.core;

public class NativeInterface {
  static {
    System.load(System.getProperty("qem.pdfsealer"));
  }

  private long _handle;

  public native int initialize(int version);
  public native String getLanguageSettings();
  public native boolean verifyBaseComponents();
  public native String getInstallDir();
  public native String selectToken();
  public native int startSignature(String name, byte[] data, boolean dialogs, int format);
  public native boolean setInputFileDir(String folder);
  public native boolean setTempFileDir(String folder);
  public native boolean setOutputFileDir(String folder);
  public native int setSignatureVariable(String name, String value);
  public native String createHexFile(String name);
  public native boolean prepareDocuments(String[] names, String unused, Object listener);
  public native boolean encodeDocuments(String[] names, Object listener);
  public native boolean encodeDocument(String name);
  public native void reset();
  public native String getAdobePath();
}
