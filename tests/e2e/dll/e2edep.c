/* A DLL that the dependent build of e2etest.dll imports: it must be found in
 * the wrapped DLL's own folder. It adds nothing to the results. */
__declspec(dllexport) int e2e_dependency_offset(void)
{
  return 0;
}
