// A stand-in for the SIA 451 verifier: records its working folder and arguments, writes the
// answer file it is given as its XML output, and exits with the chosen status.
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

public class SiaDouble {
  public static void main(String[] args) throws Exception {
    String output = null;
    for (int i = 0; i + 1 < args.length; i += 2)
      if (args[i].equals("-x")) output = args[i + 1];
    String log = System.getenv("SIA_DOUBLE_LOG");
    if (log != null)
      Files.write(Paths.get(log), (System.getProperty("user.dir") + "\n" + String.join("\n", args) + "\n").getBytes("UTF-8"));
    String answer = System.getenv("SIA_DOUBLE_ANSWER");
    if (answer != null && output != null)
      Files.copy(Paths.get(answer), Paths.get(output), StandardCopyOption.REPLACE_EXISTING);
    String exit = System.getenv("SIA_DOUBLE_EXIT");
    System.exit(exit == null ? 0 : Integer.parseInt(exit));
  }
}
