// A batch application's subclass: _handle lives in the base class.
package qem.batch.core;

public class DerivedInterface extends NativeInterface {}
