// Placeholder until the shell lands; delete when the frame loop exists.
namespace kovalmi {
int shellPlaceholder() { return 0; }
}  // namespace kovalmi
