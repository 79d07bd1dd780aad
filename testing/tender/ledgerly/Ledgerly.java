// A stand-in for the service-entry-sheet tool in tests: started as "java -jar Ledgerly.jar
// <lerf.xml>", it logs the control file it got, may add text to the sheet and may rewrite the
// control file's ready value, as the environment says:
//   LEDGERLY_LOG     append the control file's text to this file
//   LEDGERLY_APPEND  text added to the end of the sheet at the leb path (not for read-only runs)
//   LEDGERLY_READY   rewrite the control file with this ready value; "-" drops the state element;
//                    unset leaves the control file as it was
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.StandardOpenOption;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.transform.TransformerFactory;
import javax.xml.transform.dom.DOMSource;
import javax.xml.transform.stream.StreamResult;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.Node;

public class Ledgerly {
  public static void main(String[] args) throws Exception {
    File control = new File(args[args.length - 1]);
    String log = System.getenv("LEDGERLY_LOG");
    if (log != null) {
      Files.write(new File(log).toPath(), (new String(Files.readAllBytes(control.toPath()), StandardCharsets.UTF_8) + "\n---\n")
          .getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    }
    Document document = DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(control);
    Element leb = (Element) document.getElementsByTagName("leb").item(0);
    String append = System.getenv("LEDGERLY_APPEND");
    if (append != null && leb != null && !"true".equals(leb.getAttribute("readonly"))) {
      Files.write(new File(leb.getAttribute("path")).toPath(), append.getBytes(StandardCharsets.UTF_8),
          StandardOpenOption.APPEND);
    }
    String ready = System.getenv("LEDGERLY_READY");
    if (ready == null) return;
    Element state = (Element) document.getElementsByTagName("state").item(0);
    if ("-".equals(ready)) {
      if (state != null) state.getParentNode().removeChild(state);
    } else if (state != null) {
      state.setAttribute("ready", ready);
    }
    TransformerFactory.newInstance().newTransformer().transform(new DOMSource(document), new StreamResult(control));
  }
}
