// Prints what .NET and Windows read of an assembly's identity, one "name value" line each: the
// version it is bound by, its file and informational versions, and its copyright.
using System;
using System.Reflection;

static class AssemblyFacts
{
    static string Attribute<T>(Assembly assembly, Func<T, string> value) where T : Attribute
    {
        var found = (T)System.Attribute.GetCustomAttribute(assembly, typeof(T));
        return found == null ? "(none)" : value(found);
    }

    static int Main(string[] arguments)
    {
        var assembly = Assembly.LoadFrom(arguments[0]);
        Console.WriteLine("Version " + assembly.GetName().Version);
        Console.WriteLine("FileVersion " + Attribute<AssemblyFileVersionAttribute>(assembly, a => a.Version));
        Console.WriteLine("InformationalVersion " +
                          Attribute<AssemblyInformationalVersionAttribute>(assembly, a => a.InformationalVersion));
        Console.WriteLine("Copyright " + Attribute<AssemblyCopyrightAttribute>(assembly, a => a.Copyright));
        return 0;
    }
}
