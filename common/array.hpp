#pragma once
// 1-based arrays for the model state. Station is the first index; the storage is
// station-major so that all points (or tubes, or fractions) of one station lie together,
// which is the order every inner loop of the model walks them.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <stdexcept>
#include <string>
#include <vector>

namespace torven {

#if defined(TORVEN_BOUNDS_CHECK)
inline void array_bounds_fail(const char* what, long i, long n)
{
    throw std::out_of_range(std::string(what) + ": index " + std::to_string(i) + " outside 1.." +
                            std::to_string(n));
}
// The do/while(0) makes the check a single statement. The index is expanded more than once, so
// pass an expression without side effects. __func__ names the accessor that was called, not the
// array.
#define TORVEN_CHECK_INDEX(i, n)                                                                   \
    do {                                                                                           \
        if ((i) < 1 || (i) > (n)) array_bounds_fail(__func__, (i), (n));                          \
    } while (0)
#else
// The arguments are not evaluated in this form; keeping the index within 1..n is then up to the
// caller.
#define TORVEN_CHECK_INDEX(i, n) ((void)0)
#endif

// Stores v in x unless x already holds it, to the last bit. Routines that rewrite every
// step results which mostly stay as they were use it: a store of the same value still
// takes the cache line from a thread that reads it, and so costs both threads.
template <class T>
inline void keep_or_set(T& x, const T& v)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::memcmp(&x, &v, sizeof(T)) != 0) x = v;
    } else {
        if (x != v) x = v;
    }
}

template <class T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(int n, const T& init = T{}) { resize(n, init); }
    // Old contents are not kept, even when the size stays the same: assign sets every element to
    // init. A negative n gives an empty array.
    void resize(int n, const T& init = T{})
    {
        n_ = n < 0 ? 0 : n;
        v_.assign(static_cast<std::size_t>(n_), init);
    }
    // Extents stay as they are. x must not refer to an element of this same array, which
    // std::vector::assign does not allow.
    void fill(const T& x) { v_.assign(v_.size(), x); }
    T& operator()(int i)
    {
        TORVEN_CHECK_INDEX(i, n_);
        return v_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator()(int i) const
    {
        TORVEN_CHECK_INDEX(i, n_);
        return v_[static_cast<std::size_t>(i - 1)];
    }
    int size() const { return n_; }
    bool empty() const { return n_ == 0; }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

private:
    std::vector<T> v_;
    int n_ = 0;
};

template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(int n1, int n2, const T& init = T{}) { resize(n1, n2, init); }
    void resize(int n1, int n2, const T& init = T{})
    {
        n1_ = n1 < 0 ? 0 : n1;
        n2_ = n2 < 0 ? 0 : n2;
        v_.assign(static_cast<std::size_t>(n1_) * static_cast<std::size_t>(n2_), init);
    }
    void fill(const T& x) { v_.assign(v_.size(), x); }
    T& operator()(int i, int j)
    {
        TORVEN_CHECK_INDEX(i, n1_);
        TORVEN_CHECK_INDEX(j, n2_);
        return v_[static_cast<std::size_t>(i - 1) * n2_ + static_cast<std::size_t>(j - 1)];
    }
    const T& operator()(int i, int j) const
    {
        TORVEN_CHECK_INDEX(i, n1_);
        TORVEN_CHECK_INDEX(j, n2_);
        return v_[static_cast<std::size_t>(i - 1) * n2_ + static_cast<std::size_t>(j - 1)];
    }
    // The contiguous entries (i, 1..n2) as a 1-based view, for loops over the points of
    // one section without recomputing the row offset at every access.
    template <class U>
    class RowView {
    public:
        RowView(U* first, int n) : first_(first), n_(n) {}
        U& operator[](int j) const
        {
            TORVEN_CHECK_INDEX(j, n_);
            return first_[j - 1];
        }

    private:
        U* first_;
        int n_;
    };
    RowView<T> row(int i)
    {
        TORVEN_CHECK_INDEX(i, n1_);
        return RowView<T>(v_.data() + static_cast<std::size_t>(i - 1) * n2_, n2_);
    }
    RowView<const T> row(int i) const
    {
        TORVEN_CHECK_INDEX(i, n1_);
        return RowView<const T>(v_.data() + static_cast<std::size_t>(i - 1) * n2_, n2_);
    }
    int size1() const { return n1_; }
    int size2() const { return n2_; }
    // The entries in storage order, (1,1), (1,2), ..., for copying the whole array.
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }

private:
    std::vector<T> v_;
    int n1_ = 0, n2_ = 0;
};

template <class T>
class Array3 {
public:
    Array3() = default;
    Array3(int n1, int n2, int n3, const T& init = T{}) { resize(n1, n2, n3, init); }
    void resize(int n1, int n2, int n3, const T& init = T{})
    {
        n1_ = n1 < 0 ? 0 : n1;
        n2_ = n2 < 0 ? 0 : n2;
        n3_ = n3 < 0 ? 0 : n3;
        v_.assign(static_cast<std::size_t>(n1_) * n2_ * n3_, init);
    }
    void fill(const T& x) { v_.assign(v_.size(), x); }
    T& operator()(int i, int j, int k) { return v_[offset(i, j, k)]; }
    const T& operator()(int i, int j, int k) const { return v_[offset(i, j, k)]; }
    int size1() const { return n1_; }
    int size2() const { return n2_; }
    int size3() const { return n3_; }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }

private:
    std::size_t offset(int i, int j, int k) const
    {
        TORVEN_CHECK_INDEX(i, n1_);
        TORVEN_CHECK_INDEX(j, n2_);
        TORVEN_CHECK_INDEX(k, n3_);
        // With n2 = 4 and n3 = 5, entry (2,3,4) lies at (1*4 + 2)*5 + 3 = 33.
        return (static_cast<std::size_t>(i - 1) * n2_ + static_cast<std::size_t>(j - 1)) * n3_ +
               static_cast<std::size_t>(k - 1);
    }
    std::vector<T> v_;
    int n1_ = 0, n2_ = 0, n3_ = 0;
};

} // namespace torven
