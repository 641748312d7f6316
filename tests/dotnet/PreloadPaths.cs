// Asks a Tarnquist assembly where its loader looks on Windows: first the folders it takes the
// processor folders from ("folders LOCATION CODEBASE"), then which DLL it takes from a folder,
// for 32-bit and 64-bit processes, and from folders it must refuse (none, and a relative one,
// which would be looked up from the current directory): one "pointer-size path" line each,
// "none" for no path. The loader is internal; this reaches it as the runtime does, by name.
using System;
using System.Reflection;

static class PreloadPaths
{
    static int Main(string[] arguments)
    {
        Assembly tarnquist = Assembly.LoadFrom(arguments[0]);
        Type preload = tarnquist.GetType("Tarnquist.LibraryPreload", true);
        var folders = (string[])preload.GetMethod("Folders", BindingFlags.Static | BindingFlags.NonPublic)
                          .Invoke(null, new object[] { tarnquist });
        Console.WriteLine("folders " + string.Join(" ", folders));
        MethodInfo pathFor = preload.GetMethod("PathFor", BindingFlags.Static | BindingFlags.NonPublic);
        foreach (string folder in new[] { arguments[1], "", "bin" })
        {
            foreach (int size in new[] { 4, 8 })
            {
                object path = pathFor.Invoke(null, new object[] { folder, size });
                Console.WriteLine(size + " " + (path ?? "none"));
            }
        }
        return 0;
    }
}
