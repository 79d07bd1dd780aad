package qem;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Base64;

// Drives the connector from Java and prints one line per result, which the test compares:
//   local   a local digest of data (0x1101) through the int, byte-array and value-object natives
//   sign    <file> <container>: a detached signature of the file (0x2000, format 1)
//   signpdf <file>: the PDF signed in place by the connector's own driver (0x2000, format 16)
//   cert    <certificate file>: the certificate fields of job 0x3203 through the ...Ex natives
public class ConnectorRun {
    static final int LOCAL = 0x40000000;

    static String text(byte[] b) { return b == null ? "null" : new String(b, StandardCharsets.UTF_8); }

    public static void main(String[] args) throws Exception {
        KAVR_SDKConnector c = new KAVR_SDKConnector();
        System.out.println("init " + Integer.toHexString(c.KAVR_InitializeAPI(null)));
        if (args[0].equals("local")) {
            String data = Base64.getEncoder().encodeToString("abc".getBytes());
            System.out.println("setjob " + Integer.toHexString(c.SetJob(0x1101, LOCAL)));
            System.out.println("setbytes " + Integer.toHexString(c.SetDataBytes(0x800010C0, (data + "\0ignored").getBytes(), LOCAL)));
            System.out.println("dojob " + Integer.toHexString(c.DoJob(LOCAL)));
            System.out.println("digest " + text(c.GetDataBytes(0x800010A0, LOCAL)));
            KAVR_SDKConnector.Value v = new KAVR_SDKConnector.Value();
            System.out.println("getdata " + Integer.toHexString(c.KAVR_GetData(0x800010A0, LOCAL, v)) + " " + v.type + " " + text(v.byteData));
            System.out.println("setobject " + Integer.toHexString(c.KAVR_SetData(0x80000300, KAVR_SDKConnector.Value.bytes("SHA256"), LOCAL)));
            System.out.println("dojob2 " + Integer.toHexString(c.KAVR_DoJob(LOCAL)));
            System.out.println("digest2 " + text(c.GetDataBytes(0x800010A0, LOCAL)));
            System.out.println("badtype " + Integer.toHexString(c.SetData(0x80000300, new KAVR_SDKConnector.Value(), LOCAL)));
            System.out.println("badname " + Integer.toHexString(c.SetData(0x80000300, KAVR_SDKConnector.Value.bytes("sha256"), LOCAL)));
            byte[] failed = c.GetDataBytes(0x80001030, LOCAL);
            System.out.println("failedbytes " + failed.length + " " + text(failed).replace("\0", "."));
            System.out.println("close " + Integer.toHexString(c.CloseJob(0)));
        } else if (args[0].equals("sign")) {
            System.out.println("setjob " + Integer.toHexString(c.KAVR_SetJob(0x2000, 0)));
            System.out.println("file " + Integer.toHexString(c.SetDataBytes(0x80001030, args[1].getBytes(), 0)));
            System.out.println("container " + Integer.toHexString(c.SetData(0x80001310, KAVR_SDKConnector.Value.bytes(args[2]), 0)));
            System.out.println("format " + Integer.toHexString(c.SetDataInt(0x80001090, 1, 0)));
            System.out.println("dojob " + Integer.toHexString(c.KAVR_DoJob(0)));
            System.out.println("close " + Integer.toHexString(c.KAVR_CloseJob(0)));
        } else if (args[0].equals("signpdf")) {
            System.out.println("setjob " + Integer.toHexString(c.KAVR_SetJob(0x2000, 0)));
            System.out.println("file " + Integer.toHexString(c.SetDataBytes(0x80001030, args[1].getBytes(), 0)));
            System.out.println("format " + Integer.toHexString(c.SetDataInt(0x80001090, 16, 0)));
            System.out.println("dojob " + Integer.toHexString(c.KAVR_DoJob(0)));
            System.out.println("close " + Integer.toHexString(c.KAVR_CloseJob(0)));
        } else if (args[0].equals("cert")) {
            String pem = new String(Files.readAllBytes(Paths.get(args[1])), StandardCharsets.US_ASCII);
            System.out.println("setjob " + Integer.toHexString(c.SetJob(0x3203, LOCAL)));
            System.out.println("setcert " + Integer.toHexString(c.KAVR_SetDataEx(KAVR_SDKConnector.Value.number(0x80000010L), KAVR_SDKConnector.Value.bytes(pem), LOCAL)));
            System.out.println("dojob " + Integer.toHexString(c.DoJob(LOCAL)));
            KAVR_SDKConnector.Value v = new KAVR_SDKConnector.Value();
            System.out.println("subject " + Integer.toHexString(c.KAVR_GetDataEx(KAVR_SDKConnector.Value.bytes("SUBJECT"), LOCAL, v)) + " " + text(v.byteData));
            System.out.println("close " + Integer.toHexString(c.CloseJob(0)));
        }
        System.out.println("release " + c.KAVR_ReleaseAPI());
    }
}
