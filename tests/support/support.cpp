// Anchor so the support library is never empty.
namespace zuvek::test {
int support_anchor = 0;
}
