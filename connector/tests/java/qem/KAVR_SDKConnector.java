package qem;

// The connector's Java class: its natives in qemCnn, loaded from the path the property
// qem.connector names.
public class KAVR_SDKConnector {
    static {
        System.load(System.getProperty("qem.connector"));
    }

    // A value: type 1 a number in longValue, 2 bytes in byteData, 0 empty.
    public static class Value {
        public long type;
        public long longValue;
        public byte[] byteData;

        public static Value number(long n) { Value v = new Value(); v.type = 1; v.longValue = n; return v; }
        public static Value bytes(String s) { Value v = new Value(); v.type = 2; v.byteData = s.getBytes(); return v; }
    }

    public native int KAVR_InitializeAPI(byte[] text);
    public native int KAVR_ReleaseAPI();
    public native int KAVR_SetJob(int job, int flags);
    public native int SetJob(int job, int flags);
    public native int SetDataInt(int id, int value, int flags);
    public native int SetDataBytes(int id, byte[] value, int flags);
    public native int KAVR_SetData(int id, Object value, int flags);
    public native int SetData(int id, Object value, int flags);
    public native int KAVR_SetDataEx(Object id, Object value, int flags);
    public native int KAVR_DoJob(int flags);
    public native int DoJob(int flags);
    public native int KAVR_GetData(int id, int flags, Object value);
    public native int GetData(int id, int flags, Object value);
    public native int KAVR_GetDataEx(Object id, int flags, Object value);
    public native int GetDataInt(int id, int flags);
    public native byte[] GetDataBytes(int id, int flags);
    public native int KAVR_CloseJob(int handle);
    public native int CloseJob(int handle);
    public native int KAVR_ClearData(int id, int flags);
    public native int ClearData(int id, int flags);
}
